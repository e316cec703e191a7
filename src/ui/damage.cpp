/*
 * Finds which part of the window differs between two frames by comparing their draw data, then
 * narrows a frame to that part. compare() copies each draw list, sets it against the copy kept
 * from the previous call and merges the differences into one bounding rectangle, or asks for a
 * full repaint. The copies then become the baseline for the next call. clip_frame_to() edits the
 * frame in place, so it belongs after compare(); otherwise the narrowed clip rectangles would be
 * stored and look like changes next time.
 */
#include "ui/damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veld::ui {
namespace {

bool same_vertex(const ImDrawVert& a, const ImDrawVert& b) {
  return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.uv.x == b.uv.x && a.uv.y == b.uv.y && a.col == b.col;
}

bool same_vec4(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The first point gives a rectangle of zero size and later points stretch it: (5, 5) then (9, 2)
// gives 5..9 by 2..5. Callers add a whole rectangle by passing two opposite corners.
void grow(std::optional<DamageRect>& area, const ImVec2& p) {
  if (!area) {
    area = DamageRect{p.x, p.y, p.x, p.y};
    return;
  }
  area->x0 = std::min(area->x0, p.x);
  area->y0 = std::min(area->y0, p.y);
  area->x1 = std::max(area->x1, p.x);
  area->y1 = std::max(area->y1, p.y);
}

}  // namespace

DamageTracker::Damage DamageTracker::compare(const ImDrawData& frame) {
  Damage damage;
  const bool same_display = valid_ && frame.DisplayPos.x == display_pos_.x && frame.DisplayPos.y == display_pos_.y &&
                            frame.DisplaySize.x == display_size_.x && frame.DisplaySize.y == display_size_.y &&
                            frame.FramebufferScale.x == framebuffer_scale_.x &&
                            frame.FramebufferScale.y == framebuffer_scale_.y;
  // Equal list counts are also what keeps the lists_[l] lookup below in range.
  bool everything = !same_display || static_cast<std::size_t>(frame.CmdListsCount) != lists_.size();

  std::vector<List> now(static_cast<std::size_t>(std::max(0, frame.CmdListsCount)));
  for (int l = 0; l < frame.CmdListsCount; ++l) {
    const ImDrawList& list = *frame.CmdLists[l];
    List& copy = now[static_cast<std::size_t>(l)];
    copy.vertices.assign(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Size);
    copy.indices.assign(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // A callback draws what the tracker cannot see.
      if (cmd.UserCallback != nullptr) everything = true;
      copy.commands.push_back({cmd.ClipRect, cmd.TextureId, cmd.ElemCount, cmd.IdxOffset, cmd.VtxOffset});
    }
    // Skipped only after copying, because the next call needs a complete baseline even when this
    // frame is repainted whole.
    if (everything) continue;

    const List& before = lists_[static_cast<std::size_t>(l)];
    // Equal vertex counts and identical indices let the loops below use one index for both the old
    // and the new corner.
    bool same_shape = before.vertices.size() == copy.vertices.size() && before.indices == copy.indices &&
                      before.commands.size() == copy.commands.size();
    for (std::size_t c = 0; same_shape && c < copy.commands.size(); ++c) {
      const Command& a = before.commands[c];
      const Command& b = copy.commands[c];
      same_shape = same_vec4(a.clip, b.clip) && a.texture == b.texture && a.elements == b.elements &&
                   a.index_offset == b.index_offset && a.vertex_offset == b.vertex_offset;
    }
    if (!same_shape) {
      // Something appeared, went or moved between commands: the whole of what
      // this list covered, before and now.
      const List* sides[] = {&before, &copy};
      for (const List* side : sides)
        for (const Command& cmd : side->commands) {
          grow(damage.area, ImVec2(cmd.clip.x, cmd.clip.y));
          grow(damage.area, ImVec2(cmd.clip.z, cmd.clip.w));
        }
      continue;
    }
    // Same triangles: only those with a changed corner are repainted, where
    // they were and where they are, within their clip rectangle.
    std::vector<bool> changed(copy.vertices.size());
    bool any = false;
    for (std::size_t v = 0; v < copy.vertices.size(); ++v)
      if (!same_vertex(before.vertices[v], copy.vertices[v])) changed[v] = any = true;
    if (!any) continue;
    for (const Command& cmd : copy.commands) {
      std::optional<DamageRect> in_command;
      // Each step takes one triangle; a remainder of fewer than three indices is ignored.
      for (unsigned int i = 0; i + 2 < cmd.elements; i += 3) {
        const std::size_t at = cmd.index_offset + i;
        if (at + 2 >= copy.indices.size()) break;
        std::size_t corner[3];
        bool touched = false, inside = true;
        for (int k = 0; k < 3; ++k) {
          // Indices are relative to the command's vertex offset: index 7 with offset 100 is vertex
          // 107.
          corner[k] = cmd.vertex_offset + copy.indices[at + static_cast<std::size_t>(k)];
          // Once false this stays false, which stops the next line from reading `changed` out of
          // range.
          inside = inside && corner[k] < copy.vertices.size();
          touched = touched || (inside && changed[corner[k]]);
        }
        if (!inside || !touched) continue;
        for (const std::size_t v : corner) {
          grow(in_command, before.vertices[v].pos);
          grow(in_command, copy.vertices[v].pos);
        }
      }
      if (!in_command) continue;
      // Antialiased edges reach a pixel beyond the corners.
      DamageRect r{std::max(in_command->x0 - 1, cmd.clip.x), std::max(in_command->y0 - 1, cmd.clip.y),
                   std::min(in_command->x1 + 1, cmd.clip.z), std::min(in_command->y1 + 1, cmd.clip.w)};
      // An inverted rectangle must not reach grow(), which would take its corners as real points
      // and widen the area.
      if (r.empty()) continue;
      grow(damage.area, ImVec2(r.x0, r.y0));
      grow(damage.area, ImVec2(r.x1, r.y1));
    }
  }

  // Replaced only after the loop, since `before` refers into the old lists.
  lists_ = std::move(now);
  display_pos_ = frame.DisplayPos;
  display_size_ = frame.DisplaySize;
  framebuffer_scale_ = frame.FramebufferScale;
  valid_ = true;
  // A later list can set this after earlier ones have grown the area, so that partial area is
  // dropped.
  if (everything) return Damage{true, std::nullopt};
  if (damage.area) {
    // Whole pixels, inside the window.
    DamageRect& r = *damage.area;
    // Rounded outwards so partly covered units are included: 10.3..20.2 becomes 10..21.
    r.x0 = std::max(frame.DisplayPos.x, std::floor(r.x0));
    r.y0 = std::max(frame.DisplayPos.y, std::floor(r.y0));
    r.x1 = std::min(frame.DisplayPos.x + frame.DisplaySize.x, std::ceil(r.x1));
    r.y1 = std::min(frame.DisplayPos.y + frame.DisplaySize.y, std::ceil(r.y1));
    if (r.empty()) damage.area.reset();
  }
  return damage;
}

void clip_frame_to(ImDrawData& frame, const DamageRect& area) {
  for (int l = 0; l < frame.CmdListsCount; ++l)
    for (ImDrawCmd& cmd : frame.CmdLists[l]->CmdBuffer) {
      cmd.ClipRect.x = std::max(cmd.ClipRect.x, area.x0);
      cmd.ClipRect.y = std::max(cmd.ClipRect.y, area.y0);
      cmd.ClipRect.z = std::min(cmd.ClipRect.z, area.x1);
      cmd.ClipRect.w = std::min(cmd.ClipRect.w, area.y1);
    }
}

}  // namespace veld::ui
