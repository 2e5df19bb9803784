// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/unique_fd.h"
#include "support/temp_dir.h"

namespace pw::common {
namespace {

/// Both ends of a pipe.
struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Each end is owned by its UniqueFd, so resetting writeEnd later closes that end and gives the
    // reader end of file.
    readEnd = UniqueFd(fds[0]);
    writeEnd = UniqueFd(fds[1]);
  }
  UniqueFd readEnd;
  UniqueFd writeEnd;
};

/// While it lives, SIGUSR1 runs an empty handler without SA_RESTART, so a
/// blocked read or write it interrupts fails with EINTR or returns short.
class InterruptingSignal {
public:
  InterruptingSignal() {
    struct sigaction action = {};
    // A capture-less lambda converts to the plain function pointer sa_handler needs. sa_flags
    // stays zero from the value-initialisation above, which is what leaves SA_RESTART off.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    EXPECT_EQ(::sigaction(SIGUSR1, &action, &m_previous), 0);
  }
  // Restores whatever action was in place when this object was made.
  ~InterruptingSignal() { ::sigaction(SIGUSR1, &m_previous, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

private:
  struct sigaction m_previous = {};
};

/// Bytes that tell where in the text they stand.
std::string Numbered(std::size_t bytes) {
  std::string text(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) {
    // For example, i = 0 gives 'a' and i = 1 gives 'h'. The i / 251 term shifts the cycle of 26
    // every 251 bytes, so a piece read at a wrong place compares unequal.
    text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  }
  return text;
}

/// More than a pipe holds (64 KiB on Linux), so the writer blocks many times.
constexpr std::size_t kManyPipefuls = 1024 * 1024;

TEST(ReadAll, GathersPiecesUntilFullOrEndOfFile) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.writeEnd.get(), "abcdef", 6), 6);
  std::string got(4, '\0');
  // Six bytes wait but only four fit, so ReadAll stops once the buffer is full and leaves ef for
  // the next call.
  EXPECT_EQ(ReadAll(pipe.readEnd.get(), got.data(), got.size()), 4);
  EXPECT_EQ(got, "abcd");
  // A second piece arrives; then the writer goes and the file ends short.
  ASSERT_EQ(::write(pipe.writeEnd.get(), "gh", 2), 2);
  pipe.writeEnd = UniqueFd();
  got.assign(10, '\0');
  // Ten bytes are asked for and four are left (ef, then gh), so ReadAll returns the short count at
  // end of file.
  EXPECT_EQ(ReadAll(pipe.readEnd.get(), got.data(), got.size()), 4);
  EXPECT_EQ(got.substr(0, 4), "efgh");
  // At end of file with nothing left, the result is 0.
  EXPECT_EQ(ReadAll(pipe.readEnd.get(), got.data(), got.size()), 0);
}

TEST(ReadAll, GoesOnAfterSignalsAndShortPieces) {
  const InterruptingSignal signal;
  Pipe pipe;
  const std::string sent = Numbered(kManyPipefuls);
  // The test thread is the reader; the writer signals it before every 4096-byte piece,
  // interrupting its blocked reads.
  const pthread_t reader = ::pthread_self();
  std::thread writer([&] {
    for (std::size_t at = 0; at < sent.size(); at += 4096) {
      ::pthread_kill(reader, SIGUSR1);
      if (WriteAll(pipe.writeEnd.get(), sent.data() + at, 4096) != 0) {
        ADD_FAILURE() << "cannot write to the pipe";
        break;
      }
    }
    pipe.writeEnd = UniqueFd(); // the end of the file for the reader
  });
  // One byte more than is sent, so the buffer never fills and ReadAll can only return at end of
  // file. A result of exactly sent.size() shows nothing was lost or repeated.
  std::string got(sent.size() + 1, '\0');
  const ssize_t read = ReadAll(pipe.readEnd.get(), got.data(), got.size());
  writer.join();
  ASSERT_EQ(read, static_cast<ssize_t>(sent.size()));
  got.resize(sent.size());
  EXPECT_TRUE(got == sent);
}

TEST(WriteAll, GoesOnAfterSignalsAndShortWrites) {
  const InterruptingSignal signal;
  Pipe pipe;
  const std::string sent = Numbered(kManyPipefuls);
  const pthread_t writer = ::pthread_self();
  std::string got(sent.size(), '\0');
  std::thread reader([&] {
    for (std::size_t at = 0; at < got.size(); at += 4096) {
      ::pthread_kill(writer, SIGUSR1);
      // Each ReadAll takes exactly one piece, so the signalled WriteAll is drained 4096 bytes at a
      // time.
      EXPECT_EQ(ReadAll(pipe.readEnd.get(), got.data() + at, 4096), 4096);
    }
  });
  // WriteAll gives 0 on success, as the writer loop above also relies on.
  EXPECT_EQ(WriteAll(pipe.writeEnd.get(), sent.data(), sent.size()), 0);
  reader.join();
  EXPECT_TRUE(got == sent);
}

TEST(FileIo, FailuresGiveTheirErrno) {
  Pipe pipe;
  char byte = 0;
  errno = 0;
  // ReadAll reports failure as -1 with errno set; WriteAll below returns the error number itself.
  EXPECT_EQ(ReadAll(pipe.writeEnd.get(), &byte, 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(WriteAll(pipe.readEnd.get(), &byte, 1), EBADF);
  errno = 0;
  // A pipe has no offsets, so the positioned read fails with ESPIPE.
  EXPECT_EQ(PreadAll(pipe.readEnd.get(), &byte, 1, 0), -1);
  EXPECT_EQ(errno, ESPIPE);
}

TEST(PreadAll, ReadsAtTheOffsetAndLeavesTheFileOffsetAlone) {
  const test::TempDir temp;
  const std::string path = temp.WriteFile("bytes", "0123456789");
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(fd.get(), 0);
  std::string got(4, '\0');
  // Offset 3 reads 3456. Offset 8 has two bytes left and returns 2. Offset 10 is the file's length
  // and returns 0.
  EXPECT_EQ(PreadAll(fd.get(), got.data(), got.size(), 3), 4);
  EXPECT_EQ(got, "3456");
  EXPECT_EQ(PreadAll(fd.get(), got.data(), got.size(), 8), 2);
  EXPECT_EQ(got.substr(0, 2), "89");
  EXPECT_EQ(PreadAll(fd.get(), got.data(), got.size(), 10), 0);
  // The positioned reads left the descriptor's own offset at 0.
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
}

} // namespace
} // namespace pw::common
