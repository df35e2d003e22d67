#include "platform/sdl/sdl_video.hpp"

#include <SDL_syswm.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/error.hpp"
#include "platform/sdl/x11_connection.hpp"
#include "screen/raster.hpp"
#include "screen/screen.hpp"

namespace vespera {
namespace {

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void debug_line(const std::string& line) {
  if (video_debug()) std::fprintf(stderr, "vespera: %s\n", line.c_str());
}

VideoPath path_from_environment() {
  const char* name = std::getenv("VESPERA_VIDEO");
  if (name == nullptr) return VideoPath::automatic;
  for (const VideoPath p : {VideoPath::accelerated, VideoPath::software, VideoPath::surface}) {
    if (std::string_view(name) == video_path_name(p)) return p;
  }
  return VideoPath::automatic;
}

// Does the X server let a client draw with the GPU itself? Without DRI (or NVIDIA's own
// GLX), an OpenGL context there can only be software, in this process: no need to load
// the OpenGL libraries (some 50 MB) to find that out.
bool x_server_renders_directly(SDL_Window* window) {
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return true;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error) != 0) return true;
  }
  return false;
}

// The renderer's OpenGL, when it is drawn in software: its name, else empty.
std::string software_gl_name(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return {};
  if ((info.flags & SDL_RENDERER_ACCELERATED) == 0) return info.name != nullptr ? info.name : "software";
  if (info.name == nullptr || std::string_view(info.name).substr(0, 6) != "opengl") return {};
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned gl_renderer = 0x1F01;  // GL_RENDERER
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return {};
  const auto* name = reinterpret_cast<const char*>(get_string(gl_renderer));
  if (name == nullptr) return {};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"}) {
    if (lower.find(soft) != std::string::npos) return name;
  }
  return {};
}

// 32-bit pixels with red, green and blue where the screen's xRGB has them.
bool is_xrgb(const SDL_Surface* surface) {
  return surface != nullptr &&
         (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

}  // namespace

void no_display(const std::string& why) {
  raise_error(ErrorNumber::illegal_function_call, "set_graphics_mode: no display could be opened (" + why + ")");
}

const char* video_path_name(VideoPath path) {
  switch (path) {
    case VideoPath::automatic: return "automatic";
    case VideoPath::accelerated: return "accelerated";
    case VideoPath::software: return "software";
    case VideoPath::surface: return "surface";
  }
  return "?";
}

bool video_debug() {
  static const bool on = [] {
    const char* v = std::getenv("VESPERA_DEBUG");
    return v != nullptr && *v != '\0' && std::string_view(v) != "0";
  }();
  return on;
}

SdlVideo::SdlVideo() : opened_ns_(monotonic_ns()) {}

SdlVideo::~SdlVideo() {
  if (window_) debug_line("video: " + std::to_string(presents_) + " frames presented");
}

void SdlVideo::abandon() {
  surface_ = nullptr;
  static_cast<void>(prescaled_.release());
  static_cast<void>(source_.release());
  static_cast<void>(renderer_.release());
  static_cast<void>(window_.release());
}

void SdlVideo::set_look(Scaling scaling, Aspect aspect) {
  if (scaling == scaling_ && aspect == aspect_) return;
  scaling_ = scaling;
  aspect_ = aspect;
  redraw_ = true;
}

bool SdlVideo::open_renderer(Uint32 flags) {
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, flags));
  vsync_ = renderer_ && (flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  return renderer_ != nullptr;
}

bool SdlVideo::open_surface() {
  surface_ = SDL_GetWindowSurface(window_.get());
  if (is_xrgb(surface_)) return true;
  surface_ = nullptr;
  return false;
}

void SdlVideo::choose_automatic_path(std::string& why) {
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool x11 = driver != nullptr && std::string_view(driver) == "x11";
  if (x11 && ask_x_server_ && !x_server_renders_directly(window_.get())) {
    why = "the X server offers no direct rendering, so OpenGL would be software";
    if (open_surface()) {
      path_ = VideoPath::surface;
      return;
    }
  } else if (open_renderer(SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) ||
             open_renderer(SDL_RENDERER_ACCELERATED)) {
    const std::string soft = software_gl_name(renderer_.get());
    if (soft.empty()) {
      path_ = VideoPath::accelerated;
      why = "OpenGL is drawn by the GPU";
      return;
    }
    why = "OpenGL is software (" + soft + ")";
    renderer_.reset();
    vsync_ = false;
    if (open_surface()) {
      path_ = VideoPath::surface;
      return;
    }
  } else {
    why = "no GPU renderer";
    if (open_surface()) {
      path_ = VideoPath::surface;
      return;
    }
  }
  // No window surface of 32-bit pixels: SDL's own software renderer converts for us.
  if (open_renderer(SDL_RENDERER_SOFTWARE)) path_ = VideoPath::software;
  why += "; the window has no 32-bit surface";
}

void SdlVideo::open(int width, int height, bool fullscreen) {
  if (window_) return;
  // A window surface (and the software renderer's) is the window system's own image,
  // never an OpenGL texture: SDL would otherwise load OpenGL just to decide.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Fullscreen is settled before the window is shown: by a window manager, or without
  // one by the window itself.
  const Uint32 flags =
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen ? Uint32{SDL_WINDOW_HIDDEN} : Uint32{0});
  window_.reset(SDL_CreateWindow("vespera", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags));
  if (!window_) no_display(SDL_GetError());
  if (fullscreen) {
    toggle_fullscreen();
    SDL_ShowWindow(window_.get());
  }

  const VideoPath wanted_path = wanted_ == VideoPath::automatic ? path_from_environment() : wanted_;
  std::string why = "asked for";
  path_ = wanted_path;
  switch (wanted_path) {
    case VideoPath::automatic: choose_automatic_path(why); break;
    case VideoPath::accelerated:
      // The dummy and some remote drivers cannot wait for the refresh: go without it.
      if (!open_renderer(SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) &&
          !open_renderer(SDL_RENDERER_ACCELERATED)) {
        why = "asked for, but there is no GPU renderer";
        path_ = VideoPath::software;
        open_renderer(SDL_RENDERER_SOFTWARE);
      }
      break;
    case VideoPath::software: open_renderer(SDL_RENDERER_SOFTWARE); break;
    case VideoPath::surface:
      if (!open_surface()) {
        why = "asked for the surface, which is not 32-bit xRGB";
        path_ = VideoPath::software;
        open_renderer(SDL_RENDERER_SOFTWARE);
      }
      break;
  }
  if (!renderer_ && surface_ == nullptr) {
    const std::string error = SDL_GetError();
    window_.reset();
    no_display(error);
  }
  SDL_ShowCursor(SDL_DISABLE);  // the show has no pointer
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0) {
    frame_units_ = units_per_second / mode.refresh_rate;
  }
  std::string detail;
  if (renderer_) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_.get(), &info) == 0 && info.name != nullptr) {
      detail = std::string(", SDL renderer ") + info.name + (vsync_ ? " with vsync" : "");
    }
  }
  choice_ = why;
  debug_line(std::string("video: ") + video_path_name(path_) + " path (" + why + detail + ")");
  redraw_ = true;
  shown_->forget();
}

void SdlVideo::handle_event(const SDL_Event& e) {
  if (e.type == SDL_WINDOWEVENT) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED: redraw_ = true; break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED: exposed_ = true; break;
      default: break;
    }
  } else if (e.type == SDL_RENDER_TARGETS_RESET) {
    prescaled_valid_ = false;
    exposed_ = true;
  } else if (e.type == SDL_RENDER_DEVICE_RESET) {
    source_.reset();
    prescaled_.reset();
    redraw_ = true;
  }
}

void SdlVideo::toggle_fullscreen() {
  if (!window_) return;
  SDL_Window* w = window_.get();
  redraw_ = true;
  if (covering_) {
    // Back from covering the screen: where and how large it was.
    covering_ = false;
    SDL_SetWindowBordered(w, SDL_TRUE);
    SDL_SetWindowSize(w, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(w, windowed_.x, windowed_.y);
    return;
  }
  const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_Rect screen{};
  if (full || !on_bare_x_server(w) || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &screen) != 0) {
    SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // An X server without a window manager (a kiosk, a party screen) carries out no
  // fullscreen request: the window covers the screen itself, without a frame.
  covering_ = true;
  SDL_GetWindowPosition(w, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(w, &windowed_.w, &windowed_.h);
  SDL_SetWindowBordered(w, SDL_FALSE);
  SDL_SetWindowPosition(w, screen.x, screen.y);
  SDL_SetWindowSize(w, screen.w, screen.h);
}

void SdlVideo::note_first_frame() {
  if (++presents_ == 1) {
    debug_line("video: first frame presented " + std::to_string((monotonic_ns() - opened_ns_) / 1'000'000) +
               " ms after the host started");
  }
}

bool SdlVideo::present(const ScreenState& screen) {
  if (!window_) return false;
  Area changed = shown_->take_changes(screen);
  if (redraw_) changed = Area::whole(raster_width(screen), raster_height(screen));
  if (changed.empty() && !exposed_) return false;
  if (!changed.empty()) {
    if (screen.mode == Mode::graphics) {
      for (std::size_t i = 0; i < colors_.size(); ++i) colors_[i] = to_argb(screen.palette[i]);
    } else {
      // The text raster is drawn whole (text changes seldom), then used in part.
      text_raster_.resize(static_cast<std::size_t>(text_raster_width) * text_raster_height);
      text_to_argb(screen, text_raster_.data(), text_raster_width);
    }
  }
  if (surface_ != nullptr || path_ == VideoPath::surface) {
    draw_surface(screen, changed);
  } else {
    draw_renderer(screen, changed);
  }
  exposed_ = false;
  return true;
}

void SdlVideo::draw_surface(const ScreenState& screen, Area changed) {
  const int width = raster_width(screen), height = raster_height(screen);
  if (redraw_) {
    // A new size gives the window a new surface.
    surface_ = SDL_GetWindowSurface(window_.get());
    if (!is_xrgb(surface_)) {
      surface_ = nullptr;
      return;
    }
  }
  if (surface_ == nullptr) return;
  if (redraw_ || scaled_w_ != surface_->w || scaled_h_ != surface_->h || scaled_source_w_ != width ||
      scaled_source_h_ != height) {
    scaled_w_ = surface_->w;
    scaled_h_ = surface_->h;
    scaled_source_w_ = width;
    scaled_source_h_ = height;
    scaler_.configure(width, height, place_picture(scaled_w_, scaled_h_, width, height, scaling_, aspect_), scaled_w_,
                      scaled_h_, scaling_);
    redraw_ = true;
    changed = Area::whole(width, height);
  }
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
  auto* target = static_cast<std::uint32_t*>(surface_->pixels);
  const int pitch = surface_->pitch / 4;
  if (redraw_) scaler_.draw_border(target, pitch);
  if (!changed.empty()) {
    if (screen.mode == Mode::graphics) {
      scaler_.draw(screen.pixels.data(), colors_.data(), screen_width, changed, target, pitch);
    } else {
      scaler_.draw(text_raster_.data(), text_raster_width, changed, target, pitch);
    }
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  const Rect band = scaler_.target_rect(changed);
  if (redraw_ || exposed_ || band.w == 0) {
    SDL_UpdateWindowSurface(window_.get());
  } else {
    const SDL_Rect rect{band.x, band.y, band.w, band.h};
    SDL_UpdateWindowSurfaceRects(window_.get(), &rect, 1);
  }
  redraw_ = false;
  note_first_frame();
}

bool SdlVideo::ensure_textures(int width, int height, Rect dest) {
  SDL_Renderer* const renderer = renderer_.get();
  if (!source_ || source_w_ != width || source_h_ != height) {
    source_.reset();
    source_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height));
    if (!source_) return false;
    source_w_ = width;
    source_h_ = height;
    source_scaling_ = Scaling::sharp;
    SDL_SetTextureScaleMode(source_.get(), SDL_ScaleModeNearest);
    prescaled_valid_ = false;
    redraw_ = true;
  }
  if (source_scaling_ != scaling_) {
    source_scaling_ = scaling_;
    SDL_SetTextureScaleMode(source_.get(), scaling_ == Scaling::smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  if (scaling_ != Scaling::sharp) {
    prescaled_.reset();
    return true;
  }
  const int up_w = width * prescale_factor(width, dest.w), up_h = height * prescale_factor(height, dest.h);
  if (!prescaled_ || prescaled_w_ != up_w || prescaled_h_ != up_h) {
    prescaled_.reset();
    prescaled_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, up_w, up_h));
    if (prescaled_) SDL_SetTextureScaleMode(prescaled_.get(), SDL_ScaleModeLinear);
    prescaled_w_ = up_w;
    prescaled_h_ = up_h;
    prescaled_valid_ = false;
  }
  return true;
}

void SdlVideo::upload(const ScreenState& screen, const Area& changed) {
  const int w = changed.last_x - changed.first_x + 1;
  const SDL_Rect part{changed.first_x, changed.first_y, w, changed.last_y - changed.first_y + 1};
  void* raw = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(source_.get(), &part, &raw, &pitch) != 0) return;
  auto* out = static_cast<std::uint8_t*>(raw);
  for (int y = changed.first_y; y <= changed.last_y; ++y, out += pitch) {
    auto* row = reinterpret_cast<std::uint32_t*>(out);
    if (screen.mode == Mode::graphics) {
      const std::uint8_t* src = &screen.pixels[static_cast<std::size_t>(y) * screen_width + changed.first_x];
      for (int x = 0; x < w; ++x) row[x] = colors_[src[x]];
    } else {
      std::memcpy(row, &text_raster_[static_cast<std::size_t>(y) * text_raster_width + changed.first_x],
                  static_cast<std::size_t>(w) * sizeof(std::uint32_t));
    }
  }
  SDL_UnlockTexture(source_.get());
}

void SdlVideo::draw_renderer(const ScreenState& screen, Area changed) {
  SDL_Renderer* const renderer = renderer_.get();
  const int width = raster_width(screen), height = raster_height(screen);
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
  const Rect dest = place_picture(out_w, out_h, width, height, scaling_, aspect_);
  if (!ensure_textures(width, height, dest)) return;
  if (redraw_) changed = Area::whole(width, height);
  if (!changed.empty()) {
    upload(screen, changed);
    prescaled_valid_ = false;
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect dst{dest.x, dest.y, dest.w, dest.h};
  if (prescaled_) {
    // Sharp bilinear: nearest to a whole multiple, then linear the rest of the way. The
    // first step is redone only when the screen changed.
    if (!prescaled_valid_ && SDL_SetRenderTarget(renderer, prescaled_.get()) == 0) {
      SDL_RenderCopy(renderer, source_.get(), nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      prescaled_valid_ = true;
    }
    SDL_RenderCopy(renderer, prescaled_valid_ ? prescaled_.get() : source_.get(), nullptr, &dst);
  } else {
    SDL_RenderCopy(renderer, source_.get(), nullptr, &dst);
  }
  SDL_RenderPresent(renderer);
  redraw_ = false;
  note_first_frame();
}

}  // namespace vespera
