// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/unnamed_files.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace pw::test {

bool RefuseUnnamedFiles() {
#if defined(__x86_64__)
  // Any other architecture jumps four instructions past the call-number test to ALLOW, since call
  // numbers differ between architectures.
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  // No filter is installed here, and callers see false.
  return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  // The flag word of openat is its third argument; its low half is first
  // on these little-endian machines. O_TMPFILE includes O_DIRECTORY, which
  // opening a folder also sets: only the bit of its own is tested.
  constexpr unsigned kFlagsOffset = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
  // O_TMPFILE carries O_DIRECTORY, so testing the full value would also refuse plain folder opens.
  constexpr unsigned kTmpFileBit = O_TMPFILE & ~O_DIRECTORY;
  // Jump offsets count from the next instruction: a non-openat call skips two to ALLOW, and a set
  // bit skips ALLOW to the EOPNOTSUPP answer.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 4),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOffset),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFileBit, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
  // The kernel refuses a filter from an unprivileged process without no-new-privileges; &&
  // installs it only once that holds.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#endif
}

bool ActLikeFat() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
  constexpr unsigned kLink = SYS_link;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
  // aarch64 has no link call, so links there are caught by the linkat test at 6 and this compare
  // does not match.
  constexpr unsigned kLink = 0xffffffff; // only linkat there
#else
  return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  constexpr unsigned kOpenFlags = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
  // renameat2's flags are its fifth argument, hence index 4.
  constexpr unsigned kRenameFlags = offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t);
  constexpr unsigned kTmpFileBit = O_TMPFILE & ~O_DIRECTORY;
  // Jumps count the instructions skipped; the answers are the last four.
  sock_filter filter[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 9),
      /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 2),
      /* 4 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOpenFlags),
      /* 5 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFileBit, 6, 5),
      /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 6, 0),
      /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLink, 5, 0),
      /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 2),
      /* 9 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kRenameFlags),
      /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
      /* 11 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      /* 12 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      /* 13 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      /* 14 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#endif
}

bool FailSystemCall(long number, int error) {
  // No architecture check: `number` is compared with the call number as given, and any call that
  // is not it skips one instruction to ALLOW.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace pw::test
