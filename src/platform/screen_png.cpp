#include "platform/screen_png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "screen/raster.hpp"

namespace vespera {
namespace {

// libpng reports by calling these; the caller gets false, and no line of libpng's own.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

bool encode_screen_png(std::FILE* f, const ScreenState& s) {
  // Everything that owns memory is made before libpng may jump back past it.
  const bool graphics = s.mode == Mode::graphics;
  const int width = graphics ? screen_width : text_raster_width;
  const int height = graphics ? screen_height : text_raster_height;
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> rgb;
  png_color palette[256];
  if (graphics) {
    for (int i = 0; i < 256; ++i) {
      palette[i] = {dac_to_8bit(s.palette[i].r), dac_to_8bit(s.palette[i].g), dac_to_8bit(s.palette[i].b)};
    }
    for (int y = 0; y < height; ++y) {
      rows.push_back(const_cast<png_bytep>(&s.pixels[static_cast<std::size_t>(y * width)]));
    }
  } else {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width * height));
    text_to_argb(s, argb.data(), width);
    rgb.resize(argb.size() * 3);
    for (std::size_t i = 0; i < argb.size(); ++i) {
      rgb[3 * i] = static_cast<std::uint8_t>(argb[i] >> 16);
      rgb[3 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(argb[i]);
    }
    for (int y = 0; y < height; ++y) rows.push_back(&rgb[static_cast<std::size_t>(y * width * 3)]);
  }

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               graphics ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (graphics) png_set_PLTE(png, info, palette, 256);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool encode_xrgb_png(std::FILE* f, const std::uint32_t* pixels, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // xRGB words are B, G, R, x in memory: libpng drops the filler and swaps to RGB.
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_set_bgr(png);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + static_cast<std::ptrdiff_t>(y) * width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace vespera
