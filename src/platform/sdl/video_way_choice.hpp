#pragma once
// Which way to the window: the one asked for (on the command line or in VESPERA_VIDEO),
// or, automatically, the GPU's renderer unless its OpenGL would be software, then the
// window's own pixels; SDL's software renderer when the window has no 32-bit surface.
#include <memory>
#include <string>

#include "platform/sdl/sdl_video.hpp"
#include "platform/sdl/video_way.hpp"

namespace vespera {

struct VideoWayChoice {
  std::unique_ptr<VideoWay> way;  // nullptr when none could be opened
  VideoPath path = VideoPath::automatic;
  std::string why;  // in words
};

// ask_x_server: on X, ask the server about direct rendering before loading OpenGL.
VideoWayChoice open_video_way(SDL_Window* window, VideoPath wanted, bool ask_x_server);

}  // namespace vespera
