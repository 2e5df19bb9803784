// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/silent_host.h"

namespace pw::test {

using common::SilentHost;

} // namespace pw::test
