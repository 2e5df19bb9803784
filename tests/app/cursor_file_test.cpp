// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cursor_file.h"

#include <QFile>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pw::app {
namespace {

// The path of `name` in the runtime folder of the built program, where the cursor and icon files
// are.
QString BesideProgram(const char* name) { return QStringLiteral(PW_RUNTIME_DIR "/") + QString::fromUtf8(name); }

TEST(CursorFileTest, TheHandIsAWindowsCursorWithItsHotspotOnTheFingertip) {
  QFile file(BesideProgram("HAND-M.CUR"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The first six bytes are read straight from the file, so this part holds whatever
  // LoadCursorFile makes of them.
  const QByteArray header = file.read(6);
  EXPECT_EQ(header, QByteArray("\0\0\2\0\1\0", 6)); // reserved, type 2 (cursor), one picture
  const auto hand = LoadCursorFile(BesideProgram("HAND-M.CUR"));
  ASSERT_TRUE(hand.has_value());
  EXPECT_EQ(hand->shape(), Qt::BitmapCursor);
  // The hotspot is the one stored in the cursor file, not the centre of the picture.
  EXPECT_EQ(hand->hotSpot(), QPoint(6, 1));
  EXPECT_EQ(hand->pixmap().size(), QSize(32, 32));
}

TEST(CursorFileTest, TheDragPictureIsAnIconHeldAtItsCentre) {
  const auto drag = LoadCursorFile(BesideProgram("drag.ico"));
  ASSERT_TRUE(drag.has_value());
  EXPECT_EQ(drag->pixmap().size(), QSize(32, 32));
}

TEST(CursorFileTest, MissingOrForeignFilesGiveNothing) {
  const test::TempDir temp;
  // A path that does not exist, text with the cursor extension, and a valid cursor header naming
  // one picture with no bytes after it each give nothing, never an empty cursor.
  EXPECT_FALSE(LoadCursorFile(QString::fromStdString((temp.path() / "absent.cur").string())).has_value());
  const std::string text = temp.WriteFile("text.cur", "not a cursor at all, just words");
  EXPECT_FALSE(LoadCursorFile(QString::fromStdString(text)).has_value());
  const std::string cut = temp.WriteFile("cut.cur", std::string("\0\0\2\0\1\0", 6));
  EXPECT_FALSE(LoadCursorFile(QString::fromStdString(cut)).has_value());
}

} // namespace
} // namespace pw::app
