/*
 * Opens one way to the window and records which path it took and why. A path the caller names wins
 * over the environment, and only when neither names one is the machine probed. Each choice that
 * fails falls back towards SDL's software renderer; if that fails too, the way stays null and the
 * caller must check it.
 */
#include "platform/sdl/video_way_choice.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/sdl/renderer_way.hpp"
#include "platform/sdl/surface_way.hpp"
#include "platform/sdl/x11_connection.hpp"

namespace vespera {
namespace {

// The match is exact, so an unknown or differently capitalised name counts as automatic.
VideoPath path_from_environment() {
  const char* name = std::getenv("VESPERA_VIDEO");
  if (name == nullptr) return VideoPath::automatic;
  for (const VideoPath p : {VideoPath::accelerated, VideoPath::software, VideoPath::surface}) {
    if (std::string_view(name) == video_path_name(p)) return p;
  }
  return VideoPath::automatic;
}

// The renderer's OpenGL, when it is drawn in software: its name, else empty.
std::string software_gl_name(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return {};
  if ((info.flags & SDL_RENDERER_ACCELERATED) == 0) return info.name != nullptr ? info.name : "software";
  // Other renderers are not examined and count as the GPU's; the prefix also lets OpenGL ES
  // through, as in "opengles2".
  if (info.name == nullptr || std::string_view(info.name).substr(0, 6) != "opengl") return {};
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned gl_renderer = 0x1F01;  // GL_RENDERER
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return {};
  const auto* name = reinterpret_cast<const char*>(get_string(gl_renderer));
  if (name == nullptr) return {};
  // Only the copy is lowered for the search; the driver's own spelling is returned for the
  // message.
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"}) {
    if (lower.find(soft) != std::string::npos) return name;
  }
  return {};
}

// The GPU's renderer, waiting for the refresh where the driver can.
std::unique_ptr<RendererWay> open_accelerated(SDL_Window* window) {
  auto way = RendererWay::open(window, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  return way ? std::move(way) : RendererWay::open(window, SDL_RENDERER_ACCELERATED);
}

void choose_automatically(SDL_Window* window, bool ask_x_server, VideoWayChoice& choice) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool x11 = driver != nullptr && std::string_view(driver) == "x11";
  std::unique_ptr<VideoWay> surface;
  // The server is asked first because opening the renderer would already load OpenGL. Off X11, or
  // with the question turned off, the renderer is opened and its name examined instead.
  if (x11 && ask_x_server && !x_server_renders_directly(window)) {
    choice.why = "the X server offers no direct rendering, so OpenGL would be software";
    surface = SurfaceWay::open(window);
  } else if (auto gpu = open_accelerated(window)) {
    const std::string soft = software_gl_name(gpu->renderer());
    if (soft.empty()) {
      choice.path = VideoPath::accelerated;
      choice.why = "OpenGL is drawn by the GPU";
      choice.way = std::move(gpu);
      return;
    }
    choice.why = "OpenGL is software (" + soft + ")";
    // The renderer must be gone before the window's surface is taken, as SDL does not allow both
    // on one window. The name in the reason is already a copy.
    gpu.reset();
    surface = SurfaceWay::open(window);
  } else {
    choice.why = "no GPU renderer";
    surface = SurfaceWay::open(window);
  }
  if (surface) {
    choice.path = VideoPath::surface;
    choice.way = std::move(surface);
    return;
  }
  // No window surface of 32-bit pixels: SDL's own software renderer converts for us.
  choice.way = RendererWay::open(window, SDL_RENDERER_SOFTWARE);
  // If even this fails, the path stays automatic and the way null. The reason is extended, not
  // replaced: "no GPU renderer; the window has no 32-bit surface".
  if (choice.way) choice.path = VideoPath::software;
  choice.why += "; the window has no 32-bit surface";
}

}  // namespace

VideoWayChoice open_video_way(SDL_Window* window, VideoPath wanted, bool ask_x_server) {
  if (wanted == VideoPath::automatic) wanted = path_from_environment();
  // This reason stands for a named path that opens; the automatic choice and the fallbacks
  // overwrite it.
  VideoWayChoice choice{nullptr, wanted, "asked for"};
  switch (wanted) {
    case VideoPath::automatic: choose_automatically(window, ask_x_server, choice); break;
    case VideoPath::accelerated:
      // The dummy and some remote drivers cannot wait for the refresh: go without it.
      choice.way = open_accelerated(window);
      if (!choice.way) {
        // The path is changed along with the way, so the caller sees what was really tried and not
        // what was asked for.
        choice.why = "asked for, but there is no GPU renderer";
        choice.path = VideoPath::software;
        choice.way = RendererWay::open(window, SDL_RENDERER_SOFTWARE);
      }
      break;
    case VideoPath::software: choice.way = RendererWay::open(window, SDL_RENDERER_SOFTWARE); break;
    case VideoPath::surface:
      choice.way = SurfaceWay::open(window);
      if (!choice.way) {
        choice.why = "asked for the surface, which is not 32-bit xRGB";
        choice.path = VideoPath::software;
        choice.way = RendererWay::open(window, SDL_RENDERER_SOFTWARE);
      }
      break;
  }
  return choice;
}

}  // namespace vespera
