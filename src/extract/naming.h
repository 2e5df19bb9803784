#pragma once

#include <string>

#include "common/path_helpers.h"

namespace pw::extract {

/// The path to write an attachment to: `wanted` itself when nothing exists
/// there, otherwise the first free variant with a number inserted before the
/// extension of the last path component ("x_a.pdf" -> "x_a1.pdf", "x_a2.pdf",
/// ...; gaps are filled). A last component without an extension gets the
/// number at its end. Never throws.
std::string SetNewAttachnentName(const std::string& wanted,
                                 common::PathStyle style = common::kNativeStyle);

/// The extension of the last path component: from its last "." to the end,
/// with the dot when `withDot` is true. Without a dot: the empty text when
/// `withDot` is true, the whole text when it is false.
std::string GetExtension(const std::string& text, bool withDot,
                         common::PathStyle style = common::kNativeStyle);

} // namespace pw::extract
