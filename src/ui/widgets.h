// The views' widget kit: the pieces they draw beyond the toolkit's own
// widgets, and every use of the toolkit's internals they need, so that the
// views include only its public header. Items the views draw themselves are
// named here to the toolkit's test hooks, through which the headless UI
// driver finds them by label.
#pragma once

#include "ui/fonts.h"
#include "ui/shaped_text.h"

#include <imgui.h>

#include <optional>
#include <string_view>

namespace veld::ui {

// The baked font of `size` for the lifetime of the value.
struct FontScope {
  explicit FontScope(float size) : font(font_for_size(size)) { ImGui::PushFont(font); }
  ~FontScope() { ImGui::PopFont(); }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
  ImFont* font;
};

// A rectangle in screen points, shaped like the toolkit's own (which is not
// part of its public interface).
struct Rect {
  ImVec2 Min, Max;
  float GetWidth() const { return Max.x - Min.x; }
  float GetHeight() const { return Max.y - Min.y; }
};

// The current window's area inside its decorations and scroll bars.
Rect window_inner_rect();

// Scrolls the current window to `y` at once. What this frame drew before, or
// draws after, stays where the old scroll position put it.
void set_scroll_y_now(float y);

// While the text field `id` is being edited: the text as typed so far (empty
// when the field keeps none). Nothing otherwise.
std::optional<std::string_view> edited_text(ImGuiID id);
// Ends the editing of the active field; it takes its value from the program
// again in the next frame.
void stop_editing();

// Gives the atlas the characters of the text field being edited, if any
// (GlyphSource::typing), once per frame after the views.
void want_typed_glyphs();

// Reports `label` for the item `id` to the test hooks, for widgets whose text
// is drawn apart from them or that report none.
void announce_label(ImGuiID id, std::string_view label);
// The same for the item drawn last.
void announce_last_item(std::string_view label);

struct TextOptions {
  float size = 0.0f;  // font size in points; 0: the current font
  // "###name": the item's id, appended to the text for its label. Without
  // one the text is both the id and the label.
  const char* id = nullptr;
  // Top-left corner in screen points. Without one the text starts at the
  // layout cursor, on the text baseline of the line, as ImGui::Text does.
  std::optional<ImVec2> at = std::nullopt;
  // As ImGui::PushTextWrapPos (window coordinates, 0: the right edge of the
  // content region). Without one the window's current wrap position holds.
  std::optional<float> wrap_pos = std::nullopt;
  // Strong text: in the bold face where the atlas has it at this size, else
  // drawn again a fraction of a point to the right.
  bool bold = false;
  // A leading "▶" drawn as a plain triangle in the text's colour: the colour
  // emoji font paints it as an orange tile. For text on one line.
  bool plain_play_sign = false;
};

// `colour` text drawn exactly as it is ("##" in it is no id marker), taking
// its place in the layout, as one item the test driver finds by its label.
// IsItemHovered() and the like then refer to it.
void text_item(std::string_view text, ImU32 colour, const TextOptions& options = {});

struct CentredTextOptions {
  float size = 0.0f;  // font size in points; 0: the current font
  // Each line is centred across this width, from the left edge of the band:
  // `at`, else the layout cursor.
  float width = 0.0f;
  // Lines are cut at spaces to this width (words longer than a line
  // anywhere); 0: only at line breaks.
  float wrap_width = 0.0f;
  // The band's top-left corner in screen points; the lines follow one line
  // height apart. Without it the lines are lines of the layout from the
  // cursor, one item spacing apart.
  std::optional<ImVec2> at = std::nullopt;
  const char* id = nullptr;  // as for text_item
  bool bold = false;         // as for text_item
  bool plain_play_sign = false;
};

// `text` split at its line breaks, cut to the wrap width and each line
// centred. Each line is an item labelled with its own text; a text that takes
// more than one line is one more item around them all, labelled as text_item
// labels it. Returns the screen y one line height below the last line (an
// empty line counts): with `at`, where whatever follows goes.
float centred_text(std::string_view text, ImU32 colour, const CentredTextOptions& options);

// Whether a click on the item drawn last may act, given what the item
// returned. A press counts only on an item that was already drawn where it
// is before the press came: a press made while something else was shown
// there (the item had just appeared, or the layout had just moved it under
// the pointer) is dropped, and the item does not act on its release. Call
// it right after the item, in every frame the item is drawn.
bool settled_click(bool clicked);

// ImGui::Button under settled_click.
bool button(const char* label, const ImVec2& size = ImVec2(0.0f, 0.0f));

// The width of a button labelled `label` in the current font ("##" and what
// follows it are not shown).
float button_width(std::string_view label);

// Puts the next item on the row of the item drawn last when an item `width`
// points wide still fits there, inside the window's content region;
// otherwise the next item starts a new row.
void same_line_if_fits(float width);

// A button labelled "▶ ..." whose sign is a plain triangle in the text's
// colour, as with TextOptions::plain_play_sign. Returns true when clicked,
// under settled_click.
bool play_button(std::string_view label);

// Draws `text` at `pos` once more, a fraction of a point to the right, over a
// text drawn there already.
void overdraw_bold(ImVec2 pos, std::string_view text, ImU32 colour);

// Text cut with an ellipsis at `max_x`, drawn as it is ("##" in it is no id
// marker); no item.
void draw_text_clipped(ImVec2 pos, float max_x, std::string_view text, ImU32 colour);

// A vertical line between the previous item and the next, on the same line.
// `spacing` on either side; negative: the item spacing.
void vertical_separator(float spacing = -1.0f);

// One turn in radians.
inline constexpr float full_turn = 2.0f * 3.14159265358979323846f;

struct SpinnerStyle {
  float radius = 0.0f;  // of the ring's middle line
  float thickness = 0.0f;
  ImU32 colour = 0;
  int segments = 0;        // straight pieces of the three-quarter ring
  float turn_rate = 0.0f;  // radians per second
};

// Three quarters of a ring, turning; an item `diameter` points square at the
// layout cursor, named `id` to the test hooks.
void spinner(const char* id, float diameter, const SpinnerStyle& style);

// A small spinner followed by `text`, on a line as high as a frame: one item
// labelled text + id ("###name"), for work that is still running.
void busy_text(std::string_view text, const char* id);

}  // namespace veld::ui
