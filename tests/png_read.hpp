/*
 * Loads a PNG through libpng without converting its pixels, so that tests can compare the stored
 * bytes and palette. read_png opens the file and hands it to read_png_from; if either step fails,
 * the caller gets an empty image of width 0.
 */
#pragma once
// Reads the PNGs the renderer writes, as they are stored (indices and palette, or RGB).
#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vespera::test {

struct PngImage {
  int width = 0, height = 0, color_type = -1, bit_depth = 0;
  std::vector<std::uint8_t> data;  // rows, as stored
  std::vector<png_color> palette;
};

// Reads from an open file; false on a bad PNG.
inline bool read_png_from(std::FILE* f, PngImage& image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a bad file by jumping back here, so both of its structures are freed at this
  // one place.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.color_type = png_get_color_type(png, info);
  image.bit_depth = png_get_bit_depth(png, info);
  // Rows are copied by stored bytes, not by width: at 4 bits, 320 pixels take 160 bytes. libpng
  // owns the rows and the palette, so both are copied before the structures go.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < image.height; ++y) image.data.insert(image.data.end(), rows[y], rows[y] + row_bytes);
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &palette, &count) != 0) image.palette.assign(palette, palette + count);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

inline PngImage read_png(const std::string& path) {
  PngImage image;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  // A failed read may have filled part of the image, hence the fresh one.
  if (!f || !read_png_from(f.get(), image)) return PngImage{};
  return image;
}

}  // namespace vespera::test
