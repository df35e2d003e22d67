#include "platform/screen_png.hpp"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <vector>

#include "screen/raster.hpp"

namespace vespera {
namespace {

// libpng reports by calling these; the caller gets false, and no line of libpng's own.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + size);
}
void flush_nothing(png_structp) {}

// Where the encoded bytes go: an open file, or else memory.
struct Sink {
  std::FILE* file = nullptr;
  std::vector<std::uint8_t>* bytes = nullptr;
};

// One image of rows, indexed with its palette or RGB.
struct Image {
  int width = 0, height = 0;
  const png_color* palette = nullptr;  // 256 entries for an indexed image, else RGB
  const std::vector<png_bytep>* rows = nullptr;
  bool xrgb_words = false;  // RGB read from xRGB words, a row at a time, not a copy of the image
};

bool encode(const Sink& sink, const Image& image, int zlib_level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (sink.file != nullptr) {
    png_init_io(png, sink.file);
  } else {
    png_set_write_fn(png, sink.bytes, append_bytes, flush_nothing);
  }
  if (zlib_level != default_png_level) png_set_compression_level(png, zlib_level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               image.palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.palette != nullptr) png_set_PLTE(png, info, image.palette, 256);
  png_set_rows(png, info, const_cast<png_bytepp>(image.rows->data()));
  // An xRGB word in memory is B, G, R, x on the machines we are built for.
  static_assert(std::endian::native == std::endian::little);
  png_write_png(png, info,
                image.xrgb_words ? PNG_TRANSFORM_BGR | PNG_TRANSFORM_STRIP_FILLER_AFTER : PNG_TRANSFORM_IDENTITY,
                nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::vector<png_bytep> rows_of(const std::uint8_t* first, int height, int row_bytes) {
  std::vector<png_bytep> rows;
  rows.reserve(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows.push_back(const_cast<png_bytep>(first + static_cast<std::ptrdiff_t>(y) * row_bytes));
  return rows;
}

bool encode_argb(const Sink& sink, int width, int height, const std::uint32_t* argb, int zlib_level) {
  // A frame of 8192x8192 is 200 MB more as an RGB copy, in every thread that encodes one.
  const std::vector<png_bytep> rows = rows_of(reinterpret_cast<const std::uint8_t*>(argb), height, width * 4);
  return encode(sink, {width, height, nullptr, &rows, true}, zlib_level);
}

bool encode_screen(const Sink& sink, const ScreenState& s, int zlib_level) {
  // Everything that owns memory is made before libpng may jump back past it.
  if (s.mode == Mode::graphics) {
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
      palette[i] = {dac_to_8bit(s.palette[i].r), dac_to_8bit(s.palette[i].g), dac_to_8bit(s.palette[i].b)};
    }
    const std::vector<png_bytep> rows = rows_of(s.pixels.data(), screen_height, screen_width);
    return encode(sink, {screen_width, screen_height, palette, &rows}, zlib_level);
  }
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(text_raster_width * text_raster_height));
  text_to_argb(s, argb.data(), text_raster_width);
  return encode_argb(sink, text_raster_width, text_raster_height, argb.data(), zlib_level);
}

}  // namespace

bool encode_screen_png(std::FILE* file, const ScreenState& screen, int zlib_level) {
  return encode_screen({file, nullptr}, screen, zlib_level);
}

bool encode_screen_png(std::vector<std::uint8_t>& bytes, const ScreenState& screen, int zlib_level) {
  bytes.clear();
  return encode_screen({nullptr, &bytes}, screen, zlib_level);
}

bool encode_argb_png(std::FILE* file, int width, int height, const std::uint32_t* argb) {
  return encode_argb({file, nullptr}, width, height, argb, default_png_level);
}

bool encode_argb_png(std::vector<std::uint8_t>& bytes, int width, int height, const std::uint32_t* argb,
                     int zlib_level) {
  bytes.clear();
  return encode_argb({nullptr, &bytes}, width, height, argb, zlib_level);
}

}  // namespace vespera
