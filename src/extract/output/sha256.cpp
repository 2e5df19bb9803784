// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/sha256.h"

#include <array>

#include <openssl/evp.h>

#include "common/error.h"

namespace pw::extract::output {

namespace {

/// SHA-256 from the default provider, looked up once for the process.
/// Handed EVP_sha256() instead, OpenSSL 3 looks the method up again, under
/// a lock, on every start of a digest: once per saved file. Kept until the
/// process ends.
const EVP_MD* Sha256Method() {
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return fetched != nullptr ? fetched : EVP_sha256();
}

} // namespace

struct Sha256::Context {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> evp;
  std::string hex;     ///< once finished
  bool broken = false; ///< an Update failed: the digest misses bytes
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
  m_context->evp.reset(EVP_MD_CTX_new());
  if (!m_context->evp || EVP_DigestInit_ex(m_context->evp.get(), Sha256Method(), nullptr) != 1) {
    throw common::Error("Cannot start a SHA-256 digest (OpenSSL).");
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view bytes) {
  if (!m_context->hex.empty()) {
    throw common::Error("A finished SHA-256 digest cannot take more bytes.");
  }
  if (EVP_DigestUpdate(m_context->evp.get(), bytes.data(), bytes.size()) != 1) {
    m_context->broken = true;
    throw common::Error("Cannot add to a SHA-256 digest (OpenSSL).");
  }
}

std::string Sha256::Hex() {
  if (!m_context->hex.empty()) {
    return m_context->hex;
  }
  if (m_context->broken) {
    throw common::Error("Cannot finish a SHA-256 digest: adding bytes to it failed (OpenSSL).");
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(m_context->evp.get(), digest.data(), &length) != 1) {
    throw common::Error("Cannot finish a SHA-256 digest (OpenSSL).");
  }
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xf];
  }
  m_context->hex = hex;
  return hex;
}

} // namespace pw::extract::output
