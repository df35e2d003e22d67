#pragma once
// The real-time host's window and the way the screen reaches it. Three paths, two ways
// (renderer_way, surface_way; chosen in video_way_choice):
//   accelerated  SDL's GPU renderer (OpenGL): the screen uploaded as a texture, scaled by the GPU;
//   software     SDL's software renderer: the same draws, done by SDL on the CPU;
//   surface      the window's own pixels (the X server's shared image): scaled on the CPU by
//                PictureScaler, no GPU library loaded at all.
// The window is drawn only when something changed (the screen, the window's size, or an
// exposure), at most once a refresh, and only the part that changed is converted,
// uploaded or scaled.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/pace.hpp"
#include "platform/pointer_timeout.hpp"
#include "platform/sdl/sdl_handles.hpp"
#include "platform/sdl/video_way.hpp"
#include "platform/shown_screen.hpp"
#include "platform/viewport.hpp"

namespace vespera {

struct ScreenState;

enum class VideoPath : std::uint8_t {
  automatic,    // the GPU's renderer, unless its OpenGL would be software: then the surface
  accelerated,  // SDL's GPU renderer
  software,     // SDL's software renderer
  surface,      // the window's own pixels
};

const char* video_path_name(VideoPath path);

// Ends the program with error 5, as the show's first graphics call does without a display.
[[noreturn]] void no_display(const std::string& why);

// Starts SDL's video and events, with the program's own handling of X errors, or ends
// the program with error 5 when there is no display; SDL's invisible off-screen driver,
// which it falls back to then, counts as none unless SDL_VIDEODRIVER asks for it.
void start_sdl_video();

// VESPERA_DEBUG=1 in the environment: the window's choices and timings on standard error.
bool video_debug();

class SdlVideo {
 public:
  SdlVideo();
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // The look; may change while the window is open.
  void set_look(Scaling scaling, Aspect aspect);
  // The path to open with; automatic (the default) takes VESPERA_VIDEO from the
  // environment when it names one (accelerated, software or surface).
  void set_path(VideoPath path) { wanted_ = path; }
  // A test seam: the automatic choice asks OpenGL itself, not the X server first.
  void set_x_server_probe(bool on) { ask_x_server_ = on; }

  // Opens the window at this size (or fullscreen on the desktop), SDL's video being up;
  // throws error 5 when it cannot.
  void open(int width, int height, bool fullscreen);
  bool is_open() const { return window_ != nullptr; }
  SDL_Window* window() const { return window_.get(); }
  // The display's connection failed and cannot take anything back: everything SDL
  // handed out is left to the process's end.
  void abandon();
  // Shows the screen when it differs from what the window shows, or the window needs
  // drawing again; true when the window was updated.
  bool present(const ScreenState& screen);
  // A window or render event: a new size, an exposure, lost textures.
  void handle_event(const SDL_Event& event);
  void toggle_fullscreen();
  // The mouse pointer moved over the window: shown, until it has been still a while.
  void pointer_moved();

  VideoPath path() const { return path_; }
  // Why the path was taken, in words.
  const std::string& choice() const { return choice_; }
  // Does presenting wait for the display's refresh?
  bool waits_for_refresh() const { return way_ != nullptr && way_->waits_for_refresh(); }
  // One refresh of the window's display.
  ClockUnits frame_units() const { return frame_units_; }
  // How many times the window was updated.
  std::uint64_t presents() const { return presents_; }

 private:
  void note_first_frame();
  // Shows or hides the pointer as PointerTimeout has it now.
  void update_pointer();

  // The members go in the reverse of this order: the way before the window.
  SdlWindow window_{};
  std::unique_ptr<VideoWay> way_{};

  VideoPath wanted_ = VideoPath::automatic;
  VideoPath path_ = VideoPath::automatic;
  bool ask_x_server_ = true;
  std::string choice_{};
  Scaling scaling_ = Scaling::sharp;
  Aspect aspect_ = Aspect::four_three;
  bool covering_ = false;  // fullscreen without a window manager: the window covers the screen
  SDL_Rect windowed_{};    // where it was before
  PointerTimeout pointer_{};
  bool pointer_shown_ = true;  // as SDL was last told
  ClockUnits frame_units_ = units_per_second / 60;

  // What must be drawn at the next present besides the screen's changes.
  bool redraw_ = true;    // the whole window (a new size, a new look, lost textures)
  bool exposed_ = false;  // the window's contents were lost, the picture is not
  std::unique_ptr<ShownScreen> shown_ = std::make_unique<ShownScreen>();
  std::array<std::uint32_t, 256> colors_{};   // the palette as xRGB
  std::vector<std::uint32_t> text_raster_{};  // the text modes' 640x400 xRGB raster
  std::uint64_t presents_ = 0;
  std::int64_t opened_ns_ = 0;
};

}  // namespace vespera
