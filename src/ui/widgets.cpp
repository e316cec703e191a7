// The widget kit on the toolkit's internals: item registration, text drawn
// straight into the window's draw list, where clickable items were drawn,
// row wrapping, the spinner and the play sign.
#include "ui/widgets.h"

#include "ui/shaped_text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <unordered_map>
#include <vector>

namespace veld::ui {
namespace {

constexpr std::string_view play_sign = "▶";

bool hooks_listening() { return GImGui->TestEngineHookItems; }

// The id of a text item: `id` when given, else the (non-empty) text itself.
ImGuiID text_item_id(ImGuiWindow* window, std::string_view text, const char* id) {
  if (id != nullptr) return window->GetID(id);
  return window->GetID(text.data(), text.data() + text.size());
}

// Adds the item `bb` and names it to the test hooks, whether or not it is
// clipped; true when it is visible. An empty text without an id has no name.
bool add_text_item(const ImRect& bb, std::string_view text, const char* id) {
  if (text.empty() && id == nullptr) return ImGui::ItemAdd(bb, 0);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID item = text_item_id(window, text, id);
  const bool visible = ImGui::ItemAdd(bb, item);
  if (hooks_listening()) {
    std::string label(text);
    if (id != nullptr) label += id;
    announce_label(item, label);
  }
  return visible;
}

// The triangle of a line of text starting at `pos`.
void draw_play_sign(ImVec2 pos, float line_height, ImU32 colour) {
  const float height = ImGui::GetFontSize() * 0.62f;
  const float left = pos.x + 1.0f;
  const float middle = pos.y + line_height / 2.0f;
  ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(left, middle - height / 2.0f),
                                                ImVec2(left + height * 0.9f, middle),
                                                ImVec2(left, middle + height / 2.0f), colour);
}

// A text's leading play sign, kept apart from the rest, which is shown as
// the atlas draws it.
struct ShownText {
  bool sign = false;
  std::string_view rest;
};

ShownText shown_text(std::string_view text, bool plain_play_sign) {
  if (plain_play_sign && text.starts_with(play_sign))
    return {true, display_text(text.substr(play_sign.size()))};
  return {false, display_text(text)};
}

// The size of a text as drawn, on one line or wrapped.
ImVec2 shown_size(std::string_view text, bool plain_play_sign, float wrap_width = -1.0f) {
  const ShownText shown = shown_text(text, plain_play_sign);
  ImVec2 size = ImGui::CalcTextSize(shown.rest.data(), shown.rest.data() + shown.rest.size(), false, wrap_width);
  if (shown.sign) {
    const ImVec2 sign = ImGui::CalcTextSize(play_sign.data(), play_sign.data() + play_sign.size());
    size.x += sign.x;
    size.y = std::max(size.y, sign.y);
  }
  return size;
}

// The text of an item whose box is `bb`, starting at `pos`.
void draw_text(ImVec2 pos, const ImRect& bb, std::string_view text, ImU32 colour, float wrap_width, bool bold,
               bool plain_play_sign) {
  const ShownText shown = shown_text(text, plain_play_sign);
  const std::string_view rest = shown.rest;
  if (shown.sign) {
    draw_play_sign(pos, ImGui::GetTextLineHeight(), colour);
    pos.x = bb.Max.x - ImGui::CalcTextSize(rest.data(), rest.data() + rest.size()).x;
  }
  if (rest.empty()) return;
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), pos, colour, rest.data(),
                                      rest.data() + rest.size(), wrap_width);
  if (bold) overdraw_bold(pos, rest, colour);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// How much of `line` fits in `wrap_width`; all of it when nothing fits.
std::string_view first_piece(std::string_view line, float wrap_width) {
  const char* end = line.data() + line.size();
  if (wrap_width <= 0.0f || ImGui::CalcTextSize(line.data(), end).x <= wrap_width) return line;
  const char* cut = ImGui::GetFont()->CalcWordWrapPositionA(1.0f, line.data(), end, wrap_width);
  if (cut <= line.data()) return line;
  return line.substr(0, static_cast<std::size_t>(cut - line.data()));
}

// The font of a text of `size` points (0: the current font) for the lifetime
// of the value. Strong text takes the bold face where the atlas has one, and
// is drawn twice where it has none.
class TextFont {
 public:
  TextFont(float size, bool bold) {
    const ImFont* current = ImGui::GetFont();
    ImFont* strong = bold ? bold_font_for_size(size > 0.0f ? size : current->FontSize * current->Scale) : nullptr;
    overdraw_ = bold && strong == nullptr;
    pushed_ = strong != nullptr || size > 0.0f;
    if (pushed_) ImGui::PushFont(strong != nullptr ? strong : font_for_size(size));
  }
  ~TextFont() {
    if (pushed_) ImGui::PopFont();
  }
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;

  bool overdraw() const { return overdraw_; }

 private:
  bool pushed_ = false;
  bool overdraw_ = false;
};

// Where a clickable item has been drawn, frame by frame.
struct Placement {
  ImRect rect;
  int last_frame = -1;  // the last frame that drew it
  int since = 0;        // the first frame that drew it at `rect`, without a gap since
  int pressed = -1;     // the frame in which a mouse press last made it active
};

// The placements of the items drawn in the last two frames, per context.
struct Placements {
  std::unordered_map<ImGuiID, Placement> items;
  int pruned_in = -1;
};

std::unordered_map<ImGuiContext*, Placements>& placement_tables() {
  static std::unordered_map<ImGuiContext*, Placements> tables;
  return tables;
}

Placements& current_placements() {
  ImGuiContext* context = GImGui;
  auto [entry, added] = placement_tables().try_emplace(context);
  if (added) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = [](ImGuiContext* ending, ImGuiContextHook*) { placement_tables().erase(ending); };
    ImGui::AddContextHook(context, &hook);
  }
  Placements& table = entry->second;
  // Items not drawn in the last frame have left the screen.
  if (table.pruned_in != context->FrameCount) {
    std::erase_if(table.items, [&](const auto& item) { return item.second.last_frame < context->FrameCount - 1; });
    table.pruned_in = context->FrameCount;
  }
  return table;
}

bool same_rect(const ImRect& a, const ImRect& b) {
  return a.Min.x == b.Min.x && a.Min.y == b.Min.y && a.Max.x == b.Max.x && a.Max.y == b.Max.y;
}

// Three quarters of a ring around `centre`.
void draw_ring(ImVec2 centre, const SpinnerStyle& style) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float start = static_cast<float>(ImGui::GetTime()) * style.turn_rate;
  draw->PathArcTo(centre, style.radius, start, start + 1.5f * IM_PI, style.segments);
  draw->PathStroke(style.colour, 0, style.thickness);
}

}  // namespace

Rect window_inner_rect() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  return Rect{window->InnerRect.Min, window->InnerRect.Max};
}

void set_scroll_y_now(float y) { ImGui::GetCurrentWindow()->Scroll.y = y; }

std::optional<std::string_view> edited_text(ImGuiID id) {
  if (ImGui::GetActiveID() != id) return std::nullopt;
  const ImGuiInputTextState* edit = ImGui::GetInputTextState(id);
  if (edit == nullptr || edit->TextA.Data == nullptr) return std::string_view();
  return std::string_view(edit->TextA.Data, static_cast<std::size_t>(edit->CurLenA));
}

void stop_editing() { ImGui::ClearActiveID(); }

void want_typed_glyphs() {
  const ImGuiInputTextState* edit = ImGui::GetInputTextState(ImGui::GetActiveID());
  if (edit == nullptr || edit->TextA.Data == nullptr) return;
  text::CodepointTally tally;
  tally.add(std::string_view(edit->TextA.Data, static_cast<std::size_t>(edit->CurLenA)));
  // Everything typed since the start stays wanted; fields are short.
  static std::vector<text::CodepointCount> typed;
  bool added = false;
  for (const text::CodepointCount& c : tally.result()) {
    const auto at = std::lower_bound(typed.begin(), typed.end(), c.codepoint,
                                     [](const text::CodepointCount& t, char32_t v) { return t.codepoint < v; });
    if (at != typed.end() && at->codepoint == c.codepoint) continue;
    typed.insert(at, {c.codepoint, 1});
    added = true;
  }
  if (added) want_glyphs(GlyphSource::typing, typed);
}

void announce_label([[maybe_unused]] ImGuiID id, std::string_view label) {
  [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads it
  if (!g.TestEngineHookItems) return;
  [[maybe_unused]] const std::string terminated(label);
  IMGUI_TEST_ENGINE_ITEM_INFO(id, terminated.c_str(), 0);
}

void announce_last_item(std::string_view label) { announce_label(ImGui::GetItemID(), label); }

void text_item(std::string_view text, ImU32 colour, const TextOptions& options) {
  const TextFont font(options.size, options.bold);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  ImVec2 pos;
  if (options.at) {
    pos = *options.at;
    ImGui::SetCursorScreenPos(pos);
  } else {
    pos = ImVec2(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
  }
  const float wrap_width =
      ImGui::CalcWrapWidthForPos(window->DC.CursorPos, options.wrap_pos.value_or(window->DC.TextWrapPos));
  // Shaped text is wrapped in its logical order, each line then shaped on
  // its own: wrapping the visual string would start a right-to-left text
  // with its last words.
  std::string wrapped;
  const std::string_view label = text;
  float wrap = wrap_width;
  if (wrap_width > 0.0f && needs_shaping(text)) {
    for (std::string_view line : split_lines(text)) {
      if (!wrapped.empty()) wrapped += '\n';
      bool first = true;
      while (!line.empty()) {
        const std::string_view piece = first_piece(line, wrap_width);
        if (!first) wrapped += '\n';
        wrapped += display_text(piece);
        first = false;
        line.remove_prefix(piece.size());
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      }
    }
    text = wrapped;
    wrap = 0.0f;
  }
  const ImVec2 size = shown_size(text, options.plain_play_sign, wrap);
  const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  ImGui::ItemSize(size, 0.0f);
  if (add_text_item(bb, label, options.id))
    draw_text(pos, bb, text, colour, wrap, font.overdraw(), options.plain_play_sign);
}

float centred_text(std::string_view text, ImU32 colour, const CentredTextOptions& options) {
  const TextFont font(options.size, options.bold);
  // The lines as they are drawn; an empty one only takes its height.
  std::vector<std::string_view> lines;
  for (std::string_view line : split_lines(text)) {
    if (line.empty()) lines.push_back(line);
    while (!line.empty()) {
      lines.push_back(first_piece(line, options.wrap_width));
      line.remove_prefix(lines.back().size());
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
  }
  const bool one_line = lines.size() == 1 && lines.front().size() == text.size();

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float line_height = ImGui::GetTextLineHeight();
  const float local_left = ImGui::GetCursorPosX();
  float y = options.at ? options.at->y : window->DC.CursorPos.y;
  std::optional<ImRect> box;
  for (std::string_view line : lines) {
    if (line.empty()) {
      if (!options.at) {
        y = window->DC.CursorPos.y;
        ImGui::ItemSize(ImVec2(0.0f, line_height), 0.0f);
      }
      y += line_height;
      continue;
    }
    const ImVec2 size = shown_size(line, options.plain_play_sign);
    // Placed lines are centred by their item box (CalcTextSize, rounded up),
    // lines of the layout by their exact advance at the font's own size. The
    // two can put a line a pixel apart; each view keeps the one it drew with.
    const ImFont* font_now = ImGui::GetFont();
    const std::string_view shown = display_text(line);
    const float width = options.at ? size.x
                                   : font_now->CalcTextSizeA(font_now->FontSize, FLT_MAX, 0.0f, shown.data(),
                                                             shown.data() + shown.size()).x;
    const float offset = std::max(0.0f, (options.width - width) * 0.5f);
    ImVec2 pos;
    if (options.at) {
      pos = ImVec2(options.at->x + offset, y);
      ImGui::SetCursorScreenPos(pos);
    } else {
      ImGui::SetCursorPosX(local_left + offset);
      pos = ImVec2(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
      y = pos.y;
    }
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    if (add_text_item(bb, line, one_line ? options.id : nullptr))
      draw_text(pos, bb, line, colour, 0.0f, font.overdraw(), options.plain_play_sign);
    if (box)
      box->Add(bb);
    else
      box = bb;
    y += line_height;
  }
  // Over several lines the text is one more item, around all of them.
  if (!one_line && box) add_text_item(*box, text, options.id);
  return y;
}

bool settled_click(bool clicked) {
  ImGuiContext& g = *GImGui;
  const ImGuiID id = g.LastItemData.ID;
  if (id == 0) return clicked;
  const ImRect rect = g.LastItemData.Rect;
  Placement& placement = current_placements().items[id];
  const bool drawn_just_before = placement.last_frame >= g.FrameCount - 1;
  if (!drawn_just_before || !same_rect(placement.rect, rect)) placement.since = g.FrameCount;
  placement.rect = rect;
  placement.last_frame = g.FrameCount;

  if (g.NavActivateId == id) return clicked;  // the keyboard has no pointer to be under
  const bool activated = ImGui::IsItemActivated();
  if (activated) placement.pressed = g.FrameCount;
  // A press is seen in the frame after it happened: the item counts as
  // shown under it only when an earlier frame drew it here.
  const bool shown_before_press = placement.since < placement.pressed;
  if (shown_before_press) return clicked;
  if (activated) ImGui::ClearActiveID();
  return false;
}

bool button(const char* label, const ImVec2& size) { return settled_click(ImGui::Button(label, size)); }

float button_width(std::string_view label) {
  const char* end = label.data() + label.size();
  return ImGui::CalcTextSize(label.data(), end, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

void same_line_if_fits(float width) {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float x = window->DC.CursorPosPrevLine.x + ImGui::GetStyle().ItemSpacing.x;
  if (x + width <= window->ContentRegionRect.Max.x) ImGui::SameLine();
}

bool play_button(std::string_view label) {
  const char* const end = label.data() + label.size();
  const std::string_view rest = display_text(label.substr(label.starts_with(play_sign) ? play_sign.size() : 0));
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 text = shown_size(label, true);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImRect bb(pos, ImVec2(pos.x + text.x + 2.0f * style.FramePadding.x, pos.y + text.y + 2.0f * style.FramePadding.y));
  const ImGuiID id = ImGui::GetID(label.data(), end);
  ImGui::ItemSize(bb, style.FramePadding.y);
  if (!ImGui::ItemAdd(bb, id)) return false;
  announce_label(id, label);
  bool hovered = false, held = false;
  const bool pressed = settled_click(ImGui::ButtonBehavior(bb, id, &hovered, &held));
  const ImGuiCol fill = held && hovered ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
  ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(fill), true, style.FrameRounding);

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  draw_play_sign(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y), text.y, colour);
  const float rest_x = bb.Max.x - style.FramePadding.x - ImGui::CalcTextSize(rest.data(), rest.data() + rest.size()).x;
  draw->AddText(ImVec2(rest_x, bb.Min.y + style.FramePadding.y), colour, rest.data(), rest.data() + rest.size());
  return pressed;
}

void overdraw_bold(ImVec2 pos, std::string_view text, ImU32 colour) {
  ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + 0.75f, pos.y), colour, text.data(), text.data() + text.size());
}

void draw_text_clipped(ImVec2 pos, float max_x, std::string_view text, ImU32 colour) {
  text = display_text(text);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), pos, ImVec2(max_x, pos.y + ImGui::GetFontSize()), max_x, max_x,
                            text.data(), text.data() + text.size(), nullptr);
  ImGui::PopStyleColor();
}

void vertical_separator(float spacing) {
  ImGui::SameLine(0.0f, spacing);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine(0.0f, spacing);
}

void spinner(const char* id, float diameter, const SpinnerStyle& style) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect bb(pos, ImVec2(pos.x + diameter, pos.y + diameter));
  ImGui::ItemSize(bb);
  const ImGuiID item = window->GetID(id);
  if (!ImGui::ItemAdd(bb, item)) return;
  announce_label(item, id);
  draw_ring(ImVec2(pos.x + diameter * 0.5f, pos.y + diameter * 0.5f), style);
}

void busy_text(std::string_view text, const char* id) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float height = ImGui::GetFrameHeight();
  const float radius = ImGui::GetFontSize() * 0.42f;
  const std::string_view shown = display_text(text);
  const ImVec2 text_size = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect bb(pos, ImVec2(pos.x + 2.0f * radius + style.ItemInnerSpacing.x + text_size.x, pos.y + height));
  ImGui::ItemSize(bb);
  if (!add_text_item(bb, text, id)) return;
  // About one turn a second.
  draw_ring(ImVec2(pos.x + radius, pos.y + height * 0.5f),
            SpinnerStyle{radius, std::max(2.0f, radius * 0.3f), ImGui::GetColorU32(ImGuiCol_ButtonActive), 24, 6.0f});
  window->DrawList->AddText(ImVec2(pos.x + 2.0f * radius + style.ItemInnerSpacing.x, pos.y + (height - text_size.y) * 0.5f),
                            ImGui::GetColorU32(ImGuiCol_Text), shown.data(), shown.data() + shown.size());
}

}  // namespace veld::ui
