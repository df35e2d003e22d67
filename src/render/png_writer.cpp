#include "render/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/output_file.hpp"
#include "screen/raster.hpp"

namespace vespera {
namespace {

bool write_png(std::FILE* f, const ScreenState& s) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> rgb;
  if (s.mode == Mode::graphics) {
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
      palette[i] = {dac_to_8bit(s.palette[i].r), dac_to_8bit(s.palette[i].g), dac_to_8bit(s.palette[i].b)};
    }
    png_set_PLTE(png, info, palette, 256);
    for (int y = 0; y < screen_height; ++y) {
      rows.push_back(const_cast<png_bytep>(&s.pixels[static_cast<std::size_t>(y * screen_width)]));
    }
  } else {
    std::vector<std::uint32_t> argb(text_raster_width * text_raster_height);
    text_to_argb(s, argb.data(), text_raster_width);
    rgb.resize(argb.size() * 3);
    for (std::size_t i = 0; i < argb.size(); ++i) {
      rgb[3 * i] = static_cast<std::uint8_t>(argb[i] >> 16);
      rgb[3 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(argb[i]);
    }
    png_set_IHDR(png, info, text_raster_width, text_raster_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (int y = 0; y < text_raster_height; ++y)
      rows.push_back(&rgb[static_cast<std::size_t>(y * text_raster_width * 3)]);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string write_screen_png(const ScreenState& screen, const std::string& path) {
  OutputFile out(path);
  std::FILE* f = std::fopen(out.temp_path().c_str(), "wb");
  if (f == nullptr) return std::strerror(errno);
  const bool ok = write_png(f, screen);
  if (std::fclose(f) != 0 || !ok) return "could not write the PNG";
  if (!out.commit()) return std::strerror(errno);
  return {};
}

}  // namespace vespera
