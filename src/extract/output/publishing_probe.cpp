// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/publishing_probe.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "common/error.h"
#include "common/path_helpers.h"

namespace pw::extract::output {

namespace {

// statfs f_type values of the network file systems (linux/magic.h).
constexpr long kNfsMagic = 0x6969;
constexpr long kSmbMagic = 0x517B;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

// A folder that statfs cannot read is reported as not on a network rather than as an error; only
// the four f_type values above count.
bool IsNetwork(const std::string& folder) {
  struct statfs info = {};
  if (::statfs(folder.c_str(), &info) != 0) {
    return false;
  }
  const long type = static_cast<long>(info.f_type);
  return type == kNfsMagic || type == kSmbMagic || type == kCifsMagic || type == kSmb2Magic;
}

} // namespace

// mkostemp fills the six X with a unique suffix, so probes from concurrent runs in one folder
// never share a name.
PublishingSupport ProbePublishing(const std::string& folder) {
  PublishingSupport support;
  support.network = IsNetwork(folder);
  std::string probe = common::JoinPath(folder, ".parcelwick-probe-XXXXXX");
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    throw common::ErrnoError("Cannot write a test file into the output folder", folder);
  }
  ::close(fd);
  const std::string renamed = probe + "-named";
  // On success the probe exists only under the renamed name, which is removed before returning; on
  // failure the probe is still under its first name.
  if (::renameat2(AT_FDCWD, probe.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) == 0) {
    support.noReplaceName = true;
    ::unlink(renamed.c_str());
    return support;
  }
  // link never replaces an existing name either, so success counts the same; the probe then has
  // two names and both are removed.
  if (::link(probe.c_str(), renamed.c_str()) == 0) {
    support.noReplaceName = true;
    ::unlink(renamed.c_str());
  }
  ::unlink(probe.c_str());
  return support;
}

} // namespace pw::extract::output
