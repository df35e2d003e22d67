#pragma once
// What only the page can do, as the show needs it: the page's clock, a yield until the
// page draws its next frame, the picture for its canvas, and where the show's texts go.
// The page's script (web/library.js) provides these; the show calls nothing else of it.
#include <array>
#include <cstdint>

#include "platform/shown_screen.hpp"
#include "screen/raster.hpp"
#include "screen/screen.hpp"

extern "C" {
// Milliseconds of the show's clock: the page's clock less the time the page was hidden.
double vespera_page_clock_ms();
// Returns once the page has drawn its next frame (the script's one yield, via Asyncify).
void vespera_page_next_frame();
// A new picture for the canvas: width x height RGBA pixels, drawn at the next frame.
void vespera_page_picture(const std::uint8_t* rgba, int width, int height);
// A scene has ended (kind 0, its name), a poll has returned (kind 1, its number) or the
// run is over (kind 2): the page may take the screen as it is now (web_capture).
void vespera_page_checkpoint(int kind, const char* scene, double poll);
// The final text screen, and an error report, as the terminal would show them (UTF-8).
void vespera_page_final_text(const char* utf8, int size);
// A line of text the show has just shown on its screen, for the page's screen reader
// (UTF-8, size bytes).
void vespera_page_said(const char* utf8, int size);
void vespera_page_error_text(const char* utf8, int size);
}

namespace vespera {

// The screen as RGBA pixels for the canvas: converted, and handed to the page, only
// when it differs from the screen handed last.
class PageCanvas {
 public:
  // Hands the page the screen as it is now, if it changed (or always, with force).
  void show(const ScreenState& screen, bool force = false);
  const std::uint8_t* rgba() const { return reinterpret_cast<const std::uint8_t*>(pixels_.data()); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void convert(const ScreenState& screen);

  std::array<std::uint32_t, text_raster_width * text_raster_height> pixels_{};
  int width_ = 0;
  int height_ = 0;
  ShownScreen shown_{};  // what was handed over last
};

}  // namespace vespera
