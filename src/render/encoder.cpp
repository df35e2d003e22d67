/*
 * Picks the encoder for a format; nothing runs until the caller, who owns it, calls start().
 */
#include "render/encoder.hpp"

#include "render/ffmpeg_encoder.hpp"
#include "render/gif_writer.hpp"

namespace vespera {

std::unique_ptr<Encoder> make_encoder(const OutputTarget& target, VideoFormat format, VideoQuality quality, int fps,
                                      int width, int height) {
  // A GIF ignores quality and fps.
  if (format == VideoFormat::gif) return std::make_unique<GifEncoder>(target, width, height);
  // One part by default, which add_frame requires.
  return std::make_unique<FfmpegEncoder>(target, format, quality, fps, width, height);
}

}  // namespace vespera
