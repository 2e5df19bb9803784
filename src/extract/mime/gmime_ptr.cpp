// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/gmime_ptr.h"

#include <mutex>

namespace pw::extract::mime {

void InitGMime() {
  static std::once_flag once;
  // call_once holds concurrent first callers until g_mime_init has returned, so none uses GMime
  // half set up.
  std::call_once(once, [] { g_mime_init(); });
}

} // namespace pw::extract::mime
