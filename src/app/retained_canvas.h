// The window's picture kept in a texture between frames, so a frame repaints
// only what changed (see ui/damage.h) and a frame that changed nothing is
// not presented at all. Without framebuffer objects every frame is drawn
// whole, as the toolkit's renderer does on its own.
#pragma once

#include "ui/damage.h"

#include <imgui.h>

namespace veld {

class RetainedCanvas {
public:
  RetainedCanvas();
  ~RetainedCanvas();
  RetainedCanvas(const RetainedCanvas&) = delete;
  RetainedCanvas& operator=(const RetainedCanvas&) = delete;

  // Renders the frame into the window's back buffer. False when nothing
  // changed since the last frame shown: then there is nothing to present.
  bool draw(ImDrawData& frame, int framebuffer_width, int framebuffer_height);
  // The window's contents were lost (exposed): the next frame is drawn whole.
  void forget() { damage_.forget(); }

private:
  bool ensure_target(int width, int height);
  void release_target();

  ui::DamageTracker damage_;
  bool available_ = false;
  unsigned int framebuffer_ = 0, texture_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace veld
