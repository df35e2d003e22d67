/*
 * Encodes a screen as PNG into an already open output file, returning any fault.
 */
#include "render/png_writer.hpp"

#include <cerrno>

#include "platform/screen_png.hpp"

namespace vespera {

Failure write_png(const ScreenState& screen, OutputFile& out) {
  errno = 0;
  if (!encode_screen_png(out.stream(), screen)) return out.fault();
  return Failure();
}

}  // namespace vespera
