// The colour conversion of the mp4 and webm: BT.709 in the limited range, worked out by
// hand from the standard's formula (Y' = 16 + 219 E'Y, Cb = 128 + 224 (E'B - E'Y) / 1.8556,
// Cr = 128 + 224 (E'R - E'Y) / 1.5748, rounded), and the 2x2 blocks a changed part takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/bt709.hpp"

namespace vespera {
namespace {

std::uint32_t rgb(int r, int g, int b) { return 0xFF000000u | r << 16 | g << 8 | b; }

TEST(Bt709, WorkedColours) {
  const struct {
    int r, g, b;
    int y, cb, cr;  // the formula's 62.559 102.336 240.000 for red, and so on
  } cases[] = {
      {0, 0, 0, 16, 128, 128},      {255, 255, 255, 235, 128, 128}, {168, 168, 168, 160, 128, 128},
      {255, 0, 0, 63, 102, 240},    {0, 255, 0, 173, 42, 26},       {0, 0, 255, 32, 240, 118},
      {252, 84, 84, 119, 111, 202}, {0, 168, 168, 130, 145, 54},    {84, 84, 252, 99, 202, 121},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    EXPECT_EQ(bt709_luma(rgb(c.r, c.g, c.b)), c.y);
    // A block of four of the same colour has that colour's chroma.
    EXPECT_EQ(bt709_cb(4 * c.r, 4 * c.g, 4 * c.b), c.cb);
    EXPECT_EQ(bt709_cr(4 * c.r, 4 * c.g, 4 * c.b), c.cr);
  }
  // A block's chroma is its mean colour's: white, blue and two blacks average to
  // (63.75, 63.75, 127.5), whose Cb is 156.000 and Cr 125.433.
  EXPECT_EQ(bt709_cb(255, 255, 510), 156);
  EXPECT_EQ(bt709_cr(255, 255, 510), 125);
}

// A 6x4 picture: the planes are 24 luma bytes, then 3x2 Cb and 3x2 Cr. A change inside one
// 2x2 block converts that block alone; a change across a block edge takes both blocks.
TEST(Bt709, AChangedPartConvertsTheWholeBlocksHoldingIt) {
  constexpr int w = 6, h = 4;
  std::vector<std::uint32_t> pixels(w * h, rgb(0, 0, 0));
  pixels[1 * w + 3] = rgb(255, 0, 0);  // in the block of columns 2-3, rows 0-1
  const struct {
    Rect changed;
    std::vector<int> luma_written, chroma_written;  // indices into the planes
  } cases[] = {
      {{3, 1, 1, 1}, {2, 3, 8, 9}, {1}},
      {{1, 2, 2, 1}, {12, 13, 14, 15, 18, 19, 20, 21}, {3, 4}},
      {{0, 0, w, h}, {}, {}},  // all of it
      {{}, {-1}, {-1}},        // nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.changed.x << "," << c.changed.y << " " << c.changed.w << "x" << c.changed.h);
    constexpr std::uint8_t untouched = 7;
    std::vector<std::uint8_t> frame(w * h * 3 / 2, untouched);
    bt709_420(pixels.data(), w, h, c.changed, frame.data());
    const auto written = [](const std::vector<int>& list, int i, int all) {
      if (list.empty()) return i < all;
      for (const int j : list) {
        if (j == i) return true;
      }
      return false;
    };
    for (int i = 0; i < w * h; ++i) {
      const int want = !written(c.luma_written, i, w * h) ? untouched : i == 1 * w + 3 ? 63 : 16;
      EXPECT_EQ(frame[i], want) << "luma " << i;
    }
    for (int i = 0; i < w * h / 4; ++i) {
      const bool red_block = i == 1;
      const int cb = !written(c.chroma_written, i, w * h / 4) ? untouched : red_block ? bt709_cb(255, 0, 0) : 128;
      const int cr = !written(c.chroma_written, i, w * h / 4) ? untouched : red_block ? bt709_cr(255, 0, 0) : 128;
      EXPECT_EQ(frame[w * h + i], cb) << "Cb " << i;
      EXPECT_EQ(frame[w * h + w * h / 4 + i], cr) << "Cr " << i;
    }
  }
  // The red pixel's block: a quarter red, so Cr is 128 + 112 / 4 = 156 and Cb 128 - 25.664 / 4.
  EXPECT_EQ(bt709_cr(255, 0, 0), 156);
  EXPECT_EQ(bt709_cb(255, 0, 0), 122);
}

// 4:4:4: every pixel its own luma and chroma, the same values as a block of four of its
// colour; a change converts its own pixels only. A 3x2 picture of red, green, blue over
// black, white, grey: planes of 6 bytes each.
TEST(Bt709, FourFourFourConvertsEachChangedPixelAlone) {
  constexpr int w = 3, h = 2;
  const std::vector<std::uint32_t> pixels = {rgb(255, 0, 0), rgb(0, 255, 0),     rgb(0, 0, 255),
                                             rgb(0, 0, 0),   rgb(255, 255, 255), rgb(168, 168, 168)};
  const int want[6][3] = {{63, 102, 240}, {173, 42, 26},   {32, 240, 118},
                          {16, 128, 128}, {235, 128, 128}, {160, 128, 128}};
  constexpr std::uint8_t untouched = 7;
  std::vector<std::uint8_t> frame(w * h * 3, untouched);
  bt709_444(pixels.data(), w, h, {1, 0, 2, 2}, frame.data());
  for (int i = 0; i < w * h; ++i) {
    const bool changed = i % w >= 1;
    for (int plane = 0; plane < 3; ++plane) {
      EXPECT_EQ(frame[plane * w * h + i], changed ? want[i][plane] : untouched) << "pixel " << i << " plane " << plane;
    }
  }
}

// A scaled screen is runs of one colour, converted once a run: runs across the changed
// part's edge and from one row into the next come out as each pixel (or 4:2:0's block)
// converted alone.
TEST(Bt709, RunsOfOneColourConvertAsEachPixelOrBlockAlone) {
  constexpr int w = 5, h = 3;
  // Black first in the changed part, where a run that began before any pixel would be.
  const std::uint32_t a = rgb(0, 0, 168), b = rgb(252, 84, 252), c = rgb(84, 252, 84), k = rgb(0, 0, 0);
  const std::vector<std::uint32_t> pixels = {a, k, b, b, b, b, a, a, a, c, c, c, c, a, a};
  std::vector<std::uint8_t> frame(w * h * 3, 0);
  bt709_444(pixels.data(), w, h, {1, 0, 4, 3}, frame.data());
  for (int i = 0; i < w * h; ++i) {
    if (i % w == 0) continue;
    const std::uint32_t p = pixels[static_cast<std::size_t>(i)];
    const int r4 = static_cast<int>(p >> 16 & 0xFF) * 4, g4 = static_cast<int>(p >> 8 & 0xFF) * 4,
              b4 = static_cast<int>(p & 0xFF) * 4;
    EXPECT_EQ(frame[i], bt709_luma(p)) << "pixel " << i;
    EXPECT_EQ(frame[w * h + i], bt709_cb(r4, g4, b4)) << "pixel " << i;
    EXPECT_EQ(frame[2 * w * h + i], bt709_cr(r4, g4, b4)) << "pixel " << i;
  }
  // 4:2:0's blocks of one colour, in runs, beside a block of two: each as its four pixels'
  // sums give it.
  constexpr int w2 = 6, h2 = 4;
  const std::vector<std::uint32_t> blocks = {k, k, k, k, a, b, k, k, k, k, b, a, a, a, c, c, c, c, a, a, c, c, c, c};
  std::vector<std::uint8_t> f2(w2 * h2 * 3 / 2, 0);
  bt709_420(blocks.data(), w2, h2, {0, 0, w2, h2}, f2.data());
  for (int by = 0; by < h2 / 2; ++by) {
    for (int bx = 0; bx < w2 / 2; ++bx) {
      int r4 = 0, g4 = 0, b4 = 0;
      for (int i : {0, 1, w2, w2 + 1}) {
        const std::uint32_t p = blocks[static_cast<std::size_t>(by * 2 * w2 + bx * 2 + i)];
        EXPECT_EQ(f2[static_cast<std::size_t>(by * 2 * w2 + bx * 2 + i)], bt709_luma(p));
        r4 += static_cast<int>(p >> 16 & 0xFF), g4 += static_cast<int>(p >> 8 & 0xFF), b4 += static_cast<int>(p & 0xFF);
      }
      const std::size_t at = static_cast<std::size_t>(by * (w2 / 2) + bx);
      EXPECT_EQ(f2[w2 * h2 + at], bt709_cb(r4, g4, b4)) << "block " << at;
      EXPECT_EQ(f2[w2 * h2 * 5 / 4 + at], bt709_cr(r4, g4, b4)) << "block " << at;
    }
  }
}

}  // namespace
}  // namespace vespera
