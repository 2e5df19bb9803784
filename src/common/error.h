#pragma once

#include <stdexcept>
#include <string>

namespace pw::common {

/// The error of one failed statement inside the core. Its text is what the
/// error report shows as the description, so it names what failed and where
/// (for example the path that could not be written).
class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// An Error built from the current `errno`: "<what>: <strerror(errno)>".
Error ErrnoError(const std::string& what);

} // namespace pw::common
