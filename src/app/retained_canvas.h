// The window's picture kept between frames, so a frame repaints only what
// changed (see ui/damage.h) and a frame that changed nothing is not shown
// again at all. Where the window system can show part of the back buffer,
// the back buffer itself keeps the picture and only the changed rectangle is
// shown; otherwise a texture keeps it and is copied whole to the back buffer
// before a swap. Without framebuffer objects every frame is drawn whole, as
// the toolkit's renderer does on its own.
#pragma once

#include "ui/damage.h"

#include <imgui.h>

struct GLFWwindow;

namespace veld {

class RetainedCanvas {
public:
  enum class Shown {
    nothing,  // nothing changed: leave the window as it is
    swap,     // the back buffer holds the frame: swap it in
    done,     // the frame is already on screen
  };

  explicit RetainedCanvas(GLFWwindow* window);
  ~RetainedCanvas();
  RetainedCanvas(const RetainedCanvas&) = delete;
  RetainedCanvas& operator=(const RetainedCanvas&) = delete;

  Shown draw(ImDrawData& frame, int framebuffer_width, int framebuffer_height);
  // The window's contents were lost (exposed): the next frame is drawn whole.
  void forget() { damage_.forget(); }

private:
  bool ensure_target(int width, int height);
  void release_target();

  GLFWwindow* window_;
  ui::DamageTracker damage_;
  bool regions_ = false;    // the back buffer is shown a rectangle at a time
  bool available_ = false;  // framebuffer objects
  unsigned int framebuffer_ = 0, texture_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace veld
