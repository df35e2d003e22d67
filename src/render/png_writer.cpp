#include "render/png_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/screen_png.hpp"
#include "render/output_file.hpp"

namespace vespera {

std::string write_screen_png(const ScreenState& screen, const std::string& path) {
  OutputFile out(path);
  std::FILE* f = std::fopen(out.temp_path().c_str(), "wb");
  if (f == nullptr) return std::strerror(errno);
  const bool ok = encode_screen_png(f, screen);
  if (std::fclose(f) != 0 || !ok) return "could not write the PNG";
  if (!out.commit()) return std::strerror(errno);
  return {};
}

}  // namespace vespera
