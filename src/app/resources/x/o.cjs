/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Parcelwick skin: a Qt style sheet. Calm greys and one blue accent. */

QWidget#Form1 {
  background: #f2f4f7;
}

QTreeWidget#ListView1 {
  background: #ffffff;
  alternate-background-color: #f7f9fb;
  border: 1px solid #c5ced8;
  border-radius: 6px;
  color: #1f2b37;
  selection-background-color: #2f6fb5;
  selection-color: #ffffff;
}

QTreeWidget#ListView1:focus {
  border: 2px solid #1d4f91;
}

QTreeWidget#ListView1::item {
  padding: 2px 4px;
}

QTreeWidget#ListView1::item:selected {
  background: #2f6fb5;
  color: #ffffff;
}

QTreeWidget#ListView1 QHeaderView {
  background: #e7ecf2;
  border: none;
  border-bottom: 1px solid #c5ced8;
  border-top-left-radius: 6px;
  border-top-right-radius: 6px;
}

QTreeWidget#ListView1 QHeaderView::section {
  background: #e7ecf2;
  color: #2b3a4a;
  border: none;
  border-right: 1px solid #d3dbe3;
  padding: 3px 6px;
}

QPushButton {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #eaeef3);
  border: 1px solid #b6c2cf;
  border-radius: 5px;
  color: #1f2b37;
  padding: 0 8px;
}

QPushButton:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fd, stop:1 #dce8f5);
  border-color: #7ea6d2;
}

QPushButton:pressed {
  background: #cfe0f2;
  border-color: #4f86c6;
}

/* Keyboard focus: a 2px deep-blue ring on every control that takes it,
   instead of the style's dotted rectangle inside the button. */
QPushButton:focus {
  border: 2px solid #1d4f91;
  outline: none;
}

QPushButton#PushButton2 {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3b7cc3, stop:1 #2c66a6);
  border-color: #245a94;
  color: #ffffff;
}

QPushButton#PushButton2:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a8ad0, stop:1 #3272b6);
}

QPushButton#PushButton2:pressed {
  background: #255d9a;
}

/* On the blue button the ring is darker and the face lighter. */
QPushButton#PushButton2:focus {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5a98dc, stop:1 #3b78bb);
  border: 2px solid #0d2b4f;
}

QGroupBox#Frame2 {
  background: #f2f4f7;
  border: 1px solid #c5ced8;
  border-radius: 6px;
  margin-top: 7px;
  color: #2b3a4a;
}

QGroupBox#Frame2::title {
  subcontrol-origin: margin;
  subcontrol-position: top left;
  left: 10px;
  padding: 0 4px;
}

QLineEdit#Text1 {
  background: #ffffff;
  border: 1px solid #b6c2cf;
  border-radius: 4px;
  padding: 0 5px;
  color: #1f2b37;
  selection-background-color: #2f6fb5;
}

QLineEdit#Text1:focus {
  border: 2px solid #1d4f91;
}

QPushButton#PushButton6 {
  padding: 0;
}

QProgressBar#ProgressBar1 {
  background: #ffffff;
  border: 1px solid #b6c2cf;
  border-radius: 5px;
  color: #1f2b37;
  text-align: center;
}

QProgressBar#ProgressBar1::chunk {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #a9cbee, stop:1 #86b3e3);
  border-radius: 4px;
}

QToolTip {
  background: #fdfdf2;
  color: #1f2b37;
  border: 1px solid #c5ced8;
  padding: 3px;
}
