/*
 * Encodes a screen as PNG into an OutputFile; returning before finish() leaves a replaced target
 * as it was.
 */
#include "render/png_writer.hpp"

#include <cerrno>

#include "platform/screen_png.hpp"

namespace vespera {

Failure write_png(const ScreenState& screen, OutputFile& out) {
  // Drops an older error, so that errno after a failure is not left over from before.
  errno = 0;
  if (!encode_screen_png(out.stream(), screen)) return out.fault();
  return Failure();
}

Failure write_screen_png(const ScreenState& screen, const OutputTarget& target) {
  OutputFile out(target);
  if (Failure f = out.open()) return f;
  if (Failure f = write_png(screen, out)) return f;
  return out.finish();
}

}  // namespace vespera
