// What changed on screen since the last frame, from the toolkit's draw data,
// so a frame that only turns a spinner repaints the spinner's few pixels and
// not the whole window (with software rendering, a whole window at 30 frames
// a second costs most of a core).
#pragma once

#include <imgui.h>

#include <optional>
#include <vector>

namespace veld::ui {

// A rectangle in display coordinates (points), min inclusive, max exclusive.
struct DamageRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return !(x1 > x0 && y1 > y0); }
  friend bool operator==(const DamageRect&, const DamageRect&) = default;
};

class DamageTracker {
public:
  struct Damage {
    bool everything = false;      // repaint the whole window
    std::optional<DamageRect> area;  // else this part of it; none: nothing changed
  };

  // Compares the frame about to be drawn with the one drawn last and keeps a
  // copy of it for the next call. After forget(), the next frame is all new.
  Damage compare(const ImDrawData& frame);
  void forget() { lists_.clear(), valid_ = false; }

private:
  struct Command {
    ImVec4 clip;
    ImTextureID texture;
    unsigned int elements, index_offset, vertex_offset;
  };
  struct List {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<Command> commands;
  };

  std::vector<List> lists_;
  ImVec2 display_pos_{}, display_size_{}, framebuffer_scale_{};
  bool valid_ = false;
};

// Limits every command of the frame to `area`, so a renderer that scissors
// by the commands' clip rectangles touches no pixel outside it.
void clip_frame_to(ImDrawData& frame, const DamageRect& area);

}  // namespace veld::ui
