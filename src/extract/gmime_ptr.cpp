/*
 * Initialises GMime once per process, whatever threads call InitGMime.
 */
#include "extract/gmime_ptr.h"

#include <mutex>

namespace pw::extract {

void InitGMime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

} // namespace pw::extract
