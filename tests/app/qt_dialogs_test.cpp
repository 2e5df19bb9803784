#include "app/qt_dialogs.h"

#include <gtest/gtest.h>

namespace pw::app {
namespace {

TEST(QtDialogsTest, EveryLineBreakOfTheSystemShowsAsOne) {
  EXPECT_EQ(DisplayLineBreaks(QStringLiteral("a\r\nb\r\rc\nd")), QStringLiteral("a\nb\n\nc\nd"));
  EXPECT_EQ(DisplayLineBreaks(QStringLiteral("Error 84-9\r\n\r\nx\r\n\rEML file/s:")),
            QStringLiteral("Error 84-9\n\nx\n\nEML file/s:"));
}

TEST(QtDialogsTest, FilterPairsBecomeNameFiltersInOrder) {
  EXPECT_EQ(NameFilters(QStringLiteral("EML Files (*.eml)|*.eml|All Files (*.*)|*.*")),
            (QStringList{QStringLiteral("EML Files (*.eml)"), QStringLiteral("All Files (*.*)")}));
  EXPECT_EQ(NameFilters(QStringLiteral("Texts|*.txt;*.md")), QStringList{QStringLiteral("Texts (*.txt *.md)")});
  EXPECT_TRUE(NameFilters(QString()).isEmpty());
}

TEST(QtDialogsTest, APickedFolderLosesItsTrailingSeparatorExceptTheRoot) {
  EXPECT_EQ(WithoutTrailingSeparator(QStringLiteral("/mail/out/")), QStringLiteral("/mail/out"));
  EXPECT_EQ(WithoutTrailingSeparator(QStringLiteral("/mail/out")), QStringLiteral("/mail/out"));
  EXPECT_EQ(WithoutTrailingSeparator(QStringLiteral("/")), QStringLiteral("/"));
}

} // namespace
} // namespace pw::app
