#pragma once
// One way from the screen to the window, behind one interface: SDL's renderer (the
// GPU's, or SDL's own software one) or the window's own pixels. Each is told what
// changed and draws only that, converted once by SdlVideo into xRGB.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/shown_screen.hpp"
#include "platform/viewport.hpp"

namespace vespera {

struct ScreenState;

// One frame for a way to draw.
struct VideoFrame {
  const ScreenState& screen;
  Area changed;                      // the part of the raster that changed
  const std::uint32_t* colors;       // the palette as xRGB, in the graphics mode
  const std::uint32_t* text_raster;  // the text modes' 640x400 xRGB raster
  Scaling scaling;
  Aspect aspect;
  bool& redraw;  // the whole window must be drawn; cleared once it was
  bool exposed;  // the window's contents were lost, the picture is not
};

class VideoWay {
 public:
  virtual ~VideoWay() = default;
  // Draws the frame; true when the window was updated.
  virtual bool draw(VideoFrame& frame) = 0;
  // The renderer's textures were lost (with its device: all of them, not only targets).
  virtual void textures_lost(bool with_device) = 0;
  // The display's connection failed: what SDL handed out is left to the process's end.
  virtual void abandon() = 0;
  // Does presenting wait for the display's refresh?
  virtual bool waits_for_refresh() const = 0;
  // The SDL renderer drawing, for the debug line; empty for none.
  virtual std::string renderer_name() const = 0;
};

}  // namespace vespera
