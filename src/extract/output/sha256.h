// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pw::extract::output {

/// A SHA-256 digest computed piece by piece as bytes go past (OpenSSL's
/// EVP interface), so a file is never read again to be hashed.
class Sha256 {
public:
  /// Throws common::Error when OpenSSL cannot start a digest.
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  /// Adds `bytes` to the digest. Throws common::Error when OpenSSL fails,
  /// or once Hex ended the digest.
  void Update(std::string_view bytes);
  /// The digest of everything added, as 64 lower-case hexadecimal digits.
  /// Ends the digest; asked again, gives the same. Throws common::Error
  /// when an Update failed before (also one whose error was not passed on,
  /// as on a writing thread), so a digest missing bytes is never given.
  std::string Hex();

private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

} // namespace pw::extract::output
