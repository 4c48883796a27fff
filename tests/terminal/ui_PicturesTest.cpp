// The terminal's compiled-in pictures: each named picture loads at its size.
#include <gtest/gtest.h>

#include <QPixmap>

#include "terminal/UTerminalLook.h"

namespace {

TEST(Pictures, EachNamedPictureLoadsAtItsSize) {
  struct Case {
    const char* Name;
    int Width;
    int Height;
  };
  // Some names carry a .bmp ending and others do not; AppPicture receives each one exactly as
  // spelled here.
  const Case cases[] = {
      {"app", 32, 32},         {"app64", 64, 64},       {"AUD.bmp", 28, 15},      {"CAD.bmp", 28, 15},
      {"CHF.bmp", 28, 15},     {"CNY.bmp", 28, 15},     {"EUR.bmp", 28, 15},      {"GBP.bmp", 28, 15},
      {"USD.bmp", 28, 15},     {"JPY.bmp", 28, 15},     {"updown_up", 9, 9},      {"updown_down", 9, 9},
      {"ARROW_UP3", 12, 12},   {"ARROW_DOWN3", 12, 12},
  };
  for (const Case& c : cases) {
    const QPixmap picture = AppPicture(QString::fromLatin1(c.Name));
    // A missing picture ends the test and prints its name, while a wrong size below only records a
    // failure and goes on.
    ASSERT_FALSE(picture.isNull()) << c.Name;
    EXPECT_EQ(picture.size(), QSize(c.Width, c.Height)) << c.Name;
  }
}

}  // namespace
