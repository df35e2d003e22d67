// The one PNG encoder: what it writes, and a file that cannot take it.
#include <gtest/gtest.h>

#include <cstdio>

#include "helpers.hpp"
#include "platform/screen_png.hpp"
#include "png_read.hpp"

namespace vespera {
namespace {

TEST(ScreenPng, GraphicsAsIndexedWithThePaletteTextAsRgb) {
  Screen s = test::graphics_screen();
  // The first and last of the 64000 pixels, so that a shifted or cut image fails the checks on
  // front and back below.
  s.state.pixel(0, 0) = 200;
  s.state.pixel(319, 199) = 7;
  // Palette entries run from 0 to 63, those in the file from 0 to 255: 63 becomes 255, and 21
  // becomes 21 * 255 / 63 = 85.
  s.state.palette[200] = {63, 0, 21};
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(encode_screen_png(f, s.state));
  std::rewind(f);
  test::PngImage image;
  ASSERT_TRUE(test::read_png_from(f, image));
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.color_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(image.palette.size(), 256u);
  EXPECT_EQ(image.data.front(), 200);
  EXPECT_EQ(image.data.back(), 7);
  EXPECT_EQ(image.palette[200].red, 255);
  EXPECT_EQ(image.palette[200].green, 0);
  EXPECT_EQ(image.palette[200].blue, 85) << "6-bit 21 is a third of full";
  std::fclose(f);

  s.set_text_mode(80, 25);
  f = std::tmpfile();
  ASSERT_TRUE(encode_screen_png(f, s.state));
  std::rewind(f);
  // Emptied so that no size or color type left from the first image can satisfy the checks below.
  image = {};
  ASSERT_TRUE(test::read_png_from(f, image));
  // 80 columns of 8 pixels and 25 rows of 16.
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 400);
  EXPECT_EQ(image.color_type, PNG_COLOR_TYPE_RGB);
  std::fclose(f);
}

TEST(ScreenPng, AFullDiskIsFalseWithNoLineOfItsOwn) {
  std::FILE* f = std::fopen("/dev/full", "wb");
  if (f == nullptr) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(f, nullptr, _IONBF, 0);  // every write reaches the device at once
  const Screen s = test::graphics_screen();
  // libpng's default handlers print to stderr; the encoder must report the failure by its return
  // value alone.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(encode_screen_png(f, s.state));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::fclose(f);
}

}  // namespace
}  // namespace vespera
