// Build-time tool: finds the 8x8 and 8x16 code page 437 fonts inside a VGA BIOS
// image and writes them out as C++ source, so the programs read no files at run time.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// Glyph 0x41 ("A") of each font; glyph 0 of both is empty. Together they identify
// the tables in the image.
constexpr std::array<std::uint8_t, 8> glyph_a_8x8 = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
constexpr std::array<std::uint8_t, 16> glyph_a_8x16 = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                                       0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};

template <std::size_t N>
std::optional<std::size_t> find_font(const std::vector<std::uint8_t>& image, const std::array<std::uint8_t, N>& a) {
  const std::size_t table_size = 256 * N;
  for (std::size_t base = 0; base + table_size <= image.size(); ++base) {
    bool match = true;
    for (std::size_t i = 0; i < N && match; ++i) {
      match = image[base + 0x41 * N + i] == a[i] && image[base + i] == 0;
    }
    if (match) return base;
  }
  return std::nullopt;
}

void write_table(std::FILE* out, const char* name, const std::vector<std::uint8_t>& image, std::size_t base,
                 std::size_t rows) {
  std::fprintf(out, "const std::array<std::uint8_t, %zu> %s = {\n", 256 * rows, name);
  for (std::size_t glyph = 0; glyph < 256; ++glyph) {
    std::fprintf(out, "   ");
    for (std::size_t r = 0; r < rows; ++r) std::fprintf(out, " 0x%02X,", image[base + glyph * rows + r]);
    std::fprintf(out, "  // 0x%02zX\n", glyph);
  }
  std::fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: extract_fonts VGABIOS.bin OUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "extract_fonts: cannot read %s (install the Debian package vgabios)\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto base8 = find_font(image, glyph_a_8x8);
  const auto base16 = find_font(image, glyph_a_8x16);
  if (!base8 || !base16) {
    std::fprintf(stderr, "extract_fonts: %s holds no VGA 8x8 and 8x16 fonts\n", argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "extract_fonts: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out, "// Generated at build time from the VGA BIOS image; do not edit.\n");
  std::fprintf(out, "#include \"screen/font.hpp\"\n\nnamespace vespera {\n\n");
  write_table(out, "font_8x8", image, *base8, 8);
  write_table(out, "font_8x16", image, *base16, 16);
  std::fprintf(out, "}  // namespace vespera\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
