// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/host.h"

namespace pw::common {

/// The window cursor after the pointer moved over a part of the window that
/// wants `wanted` (the hand over the push buttons, the arrow elsewhere): the
/// hourglass of a run stays everywhere until the run puts it back.
constexpr CursorState CursorOnPointerMove(CursorState current, CursorState wanted) {
  return current == CursorState::Hourglass ? current : wanted;
}

} // namespace pw::common
