// SPDX-License-Identifier: GPL-3.0-or-later
#include <map>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace pw::test {
namespace {

/// The images of an icon file by their width. Qt reads icon files into
/// premultiplied pixels, so they are compared so: straight pixels rounded
/// back from them would differ where the picture is partly clear.
std::map<int, QImage> IconImages(const QString& path) {
  std::map<int, QImage> images;
  QImageReader reader(path, "ico");
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (!reader.jumpToImage(i)) {
      ADD_FAILURE() << "no image " << i << " in " << path.toStdString();
      continue;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
      ADD_FAILURE() << path.toStdString() << ": " << reader.errorString().toStdString();
      continue;
    }
    images[image.width()] = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return images;
}

/// Every theme size is a square PNG with transparency, and where the
/// window's own icon has the same size, the very same picture.
TEST(AppIconTest, ThemeSizesAreTheWindowIconsPicture) {
  const std::map<int, QImage> windowIcon = IconImages(QStringLiteral(PW_RUNTIME_DIR "/parcelwick.ico"));
  ASSERT_EQ(windowIcon.size(), 4U) << "16, 32, 48 and 64 pixels";
  int compared = 0;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const QString path = QStringLiteral(PW_ICON_FOLDER "/%1x%1/apps/org.parcelwick.Parcelwick.png").arg(size);
    QImage png(path, "png");
    ASSERT_FALSE(png.isNull()) << path.toStdString();
    EXPECT_EQ(png.size(), QSize(size, size));
    EXPECT_TRUE(png.hasAlphaChannel());
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0) << "the corners stay clear";
    const auto same = windowIcon.find(size);
    if (same != windowIcon.end()) {
      EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32_Premultiplied), same->second);
      ++compared;
    }
  }
  EXPECT_EQ(compared, 4);
}

} // namespace
} // namespace pw::test
