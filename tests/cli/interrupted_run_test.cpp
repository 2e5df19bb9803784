// SPDX-License-Identifier: GPL-3.0-or-later
// The real parcelwick-extract interrupted by SIGINT, SIGTERM and SIGHUP
// while it writes an attachment to a hidden temporary file (its files
// behave as on FAT, where no unnamed files exist). The tool must remove
// that file, keep what it published before, and exit with 128 + the signal;
// a signal it was started with ignored (nohup) must not end it.
//
// No timing: the child's writes into files are held by the kernel (a
// seccomp filter that hands each such write to this test), and the signal
// is sent while the child waits in the write to its second attachment.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/unnamed_files.h"

namespace pw::test {
namespace {

namespace fs = std::filesystem;

/// Makes every write(2) to a descriptor above 2 (files, not the standard
/// streams) wait for the answer of whoever holds the returned listener.
int HoldWritesToFiles() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
  return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

void SendDescriptor(int socket, int fd) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = space;
  message.msg_controllen = sizeof(space);
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  ::sendmsg(socket, &message, 0);
}

/// The descriptor sent by SendDescriptor, or -1 when none came.
int ReceiveDescriptor(int socket) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = space;
  message.msg_controllen = sizeof(space);
  if (::recvmsg(socket, &message, 0) <= 0) {
    return -1;
  }
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
    return -1;
  }
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
  return fd;
}

/// What a descriptor of process `pid` names.
std::string DescriptorTarget(pid_t pid, std::uint64_t fd) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t size = ::readlink(link.c_str(), target, sizeof(target));
  return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

/// Every file of `folder` with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& name : ListFolder(folder)) {
    files[name] = ReadFileBytes(folder / name);
  }
  return files;
}

/// How the tool ended after the signal, sent while it wrote into its
/// second hidden file.
struct Interruption {
  bool skipped = false;
  std::string interruptedIn; ///< the hidden file; empty: never got there
  int status = 0;
};

class InterruptedRunTest : public TempDirTest {
protected:
  InterruptedRunTest() {
    fs::create_directories(m_reference);
    fs::create_directories(m_out);
  }

  /// The files of a run without interruption.
  std::map<std::string, std::string> Reference() {
    const auto whole = RunChild(PW_EXTRACT_TOOL, {"-q", "-o", m_reference.string(), m_message});
    EXPECT_TRUE(whole.exited && whole.exitCode == 0) << whole.Describe();
    return Contents(m_reference);
  }

  /// Runs the tool into m_out and sends `signal` while it waits in its
  /// write into a second hidden file. `ignored`: the tool starts with the
  /// signal ignored (as under nohup), and its writes go on after it.
  Interruption Interrupt(int signal, bool ignored) {
    Interruption result;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
      ADD_FAILURE() << "no socket pair";
      return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(sockets[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::signal(signal, ignored ? SIG_IGN : SIG_DFL);
      if (!ActLikeFat()) {
        ::_exit(77);
      }
      const int listener = HoldWritesToFiles();
      if (listener < 0) {
        ::_exit(77);
      }
      SendDescriptor(sockets[1], listener);
      ::close(listener);
      ::close(sockets[1]);
      // One job: each attachment is written out and published before the
      // next one is written, so the first is whole under its name when the
      // signal comes. (With more, every file of a message is written before
      // any is published.)
      ::execl(PW_EXTRACT_TOOL, PW_EXTRACT_TOOL, "-q", "-j", "1", "-o", m_out.c_str(), m_message.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(sockets[1]);
    const int listener = ReceiveDescriptor(sockets[0]);
    ::close(sockets[0]);
    if (listener < 0) {
      ::waitpid(pid, &result.status, 0);
      EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 77) << "status " << result.status;
      result.skipped = true;
      return result;
    }
    // Let every write go on until the one into the second hidden file.
    std::set<std::string> hiddenFiles;
    seccomp_notif_sizes sizes{};
    ::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes);
    std::vector<char> requestSpace(std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<char> answerSpace(std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    for (;;) {
      auto* request = reinterpret_cast<seccomp_notif*>(requestSpace.data());
      std::memset(request, 0, requestSpace.size());
      if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) {
        break; // the child ended
      }
      const std::string target = DescriptorTarget(request->pid, request->data.args[0]);
      if (result.interruptedIn.empty() && target.rfind((m_out / ".parcelwick-").string(), 0) == 0) {
        hiddenFiles.insert(target);
        if (hiddenFiles.size() == 2) {
          result.interruptedIn = target;
          ::kill(pid, signal);
          if (!ignored) {
            break; // the write stays held: the signal ends it
          }
        }
      }
      auto* answer = reinterpret_cast<seccomp_notif_resp*>(answerSpace.data());
      std::memset(answer, 0, answerSpace.size());
      answer->id = request->id;
      answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
      ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer);
    }
    ::waitpid(pid, &result.status, 0);
    ::close(listener);
    return result;
  }

  const std::string m_message = (TestDataDir() / "eml/basic/three-attachments.eml").string();
  const fs::path m_reference = m_temp.path() / "reference";
  const fs::path m_out = m_temp.path() / "out";
};

class InterruptedBySignalTest : public InterruptedRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedBySignalTest, RemovesItsTemporaryFileAndExitsWithTheSignalsStatus) {
  const int signal = GetParam();
  const auto expected = Reference();
  ASSERT_EQ(expected.size(), 3u);
  const Interruption ended = Interrupt(signal, false);
  if (ended.skipped) {
    GTEST_SKIP() << "the kernel refused the seccomp filters that hold the tool's writes";
  }
  ASSERT_FALSE(ended.interruptedIn.empty())
      << "the tool never wrote into a second hidden file; status " << ended.status;
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 128 + signal) << "status " << ended.status;
  // The first attachment was published whole; the second's hidden file is
  // gone and nothing else is there.
  const auto left = Contents(m_out);
  ASSERT_EQ(left.size(), 1u) << ended.interruptedIn << " and " << (left.empty() ? "" : left.begin()->first);
  ASSERT_EQ(expected.count(left.begin()->first), 1u) << left.begin()->first;
  EXPECT_EQ(left.begin()->second, expected.at(left.begin()->first));
}

TEST_F(InterruptedRunTest, ASignalIgnoredFromTheStartStaysIgnored) {
  // nohup parcelwick-extract …: the hang-up must not end the run.
  const auto expected = Reference();
  const Interruption ended = Interrupt(SIGHUP, true);
  if (ended.skipped) {
    GTEST_SKIP() << "the kernel refused the seccomp filters that hold the tool's writes";
  }
  ASSERT_FALSE(ended.interruptedIn.empty()) << "status " << ended.status;
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << "status " << ended.status;
  EXPECT_EQ(Contents(m_out), expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBySignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& test) {
                           return std::string(test.param == SIGINT    ? "SIGINT"
                                              : test.param == SIGTERM ? "SIGTERM"
                                                                      : "SIGHUP");
                         });

} // namespace
} // namespace pw::test
