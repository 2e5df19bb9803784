// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDialog;

namespace pw::app {

/// Shows `dialog` and returns once it is answered (finished), as exec()
/// does, with one difference: no other window is blocked. A blocked window
/// never hears of a window manager's close request, so with a modal box up
/// the main window could not be closed. User input still reaches the dialog
/// alone (and its pop-up menus), and the dialog takes the focus back when
/// another window of the program is activated.
void ExecWithoutBlocking(QDialog& dialog);

} // namespace pw::app
