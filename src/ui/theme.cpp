// Dark theme on top of ImGui's own dark colours.
#include "ui/theme.h"

#include "ui/palette.h"

namespace veld::ui {
namespace {

// Replaces the colour's own alpha instead of multiplying it, so the result has exactly the opacity
// asked for. `alpha` runs from 0 to 1, not 0 to 255.
ImVec4 with_alpha(ImU32 colour, float alpha) {
  ImVec4 channels = to_vec4(colour);
  channels.w = alpha;
  return channels;
}

const ImVec4 hairline = with_alpha(white, 0.08f);

}  // namespace

// Every value is assigned, not scaled. Applied again to a style already scaled to pixels, it puts
// the sizes set here back to points while the others stay scaled, so start from a fresh style
// before scaling again.
void apply_dark_theme(ImGuiStyle& style) {
  // Has to come first: it writes ImGui's whole dark palette and would undo the colours set below.
  // Slots not set below keep its values.
  ImGui::StyleColorsDark(&style);
  ImVec4* c = style.Colors;

  c[ImGuiCol_Text] = to_vec4(theme_text);
  c[ImGuiCol_TextDisabled] = to_vec4(theme_text_disabled);
  c[ImGuiCol_WindowBg] = to_vec4(window_bg);
  // The tint adds up in nested children: two levels cover 1 - 0.975 * 0.975, about 4.9%.
  c[ImGuiCol_ChildBg] = with_alpha(white, 0.025f);  // a shade lighter than whatever holds it
  c[ImGuiCol_PopupBg] = with_alpha(popup_bg, 0.98f);
  c[ImGuiCol_Border] = hairline;
  c[ImGuiCol_BorderShadow] = with_alpha(black, 0.0f);

  c[ImGuiCol_FrameBg] = to_vec4(frame_bg);
  c[ImGuiCol_FrameBgHovered] = to_vec4(frame_hovered);
  c[ImGuiCol_FrameBgActive] = to_vec4(frame_active);

  c[ImGuiCol_TitleBg] = to_vec4(title_bg);
  c[ImGuiCol_TitleBgActive] = to_vec4(raised_bg);
  c[ImGuiCol_TitleBgCollapsed] = with_alpha(title_bg, 0.75f);
  c[ImGuiCol_MenuBarBg] = to_vec4(raised_bg);

  // Fully transparent, so the track shows the window's background and only the grab stands out.
  c[ImGuiCol_ScrollbarBg] = with_alpha(black, 0.0f);
  c[ImGuiCol_ScrollbarGrab] = to_vec4(scrollbar_grab);
  c[ImGuiCol_ScrollbarGrabHovered] = to_vec4(scrollbar_grab_hovered);
  c[ImGuiCol_ScrollbarGrabActive] = to_vec4(scrollbar_grab_active);

  c[ImGuiCol_CheckMark] = to_vec4(accent_light);
  c[ImGuiCol_SliderGrab] = to_vec4(accent);
  c[ImGuiCol_SliderGrabActive] = to_vec4(accent_light);

  c[ImGuiCol_Button] = to_vec4(accent_muted);
  c[ImGuiCol_ButtonHovered] = to_vec4(accent);
  c[ImGuiCol_ButtonActive] = to_vec4(accent_dark);

  // Translucent, so the background of a selected row still shows through; the states differ only
  // in opacity.
  c[ImGuiCol_Header] = with_alpha(accent, 0.32f);
  c[ImGuiCol_HeaderHovered] = with_alpha(accent, 0.50f);
  c[ImGuiCol_HeaderActive] = with_alpha(accent, 0.70f);

  c[ImGuiCol_Separator] = hairline;
  c[ImGuiCol_SeparatorHovered] = with_alpha(accent, 0.70f);
  c[ImGuiCol_SeparatorActive] = to_vec4(accent);
  c[ImGuiCol_ResizeGrip] = with_alpha(accent, 0.15f);
  c[ImGuiCol_ResizeGripHovered] = with_alpha(accent, 0.60f);
  c[ImGuiCol_ResizeGripActive] = with_alpha(accent, 0.90f);

  c[ImGuiCol_Tab] = to_vec4(raised_bg);
  c[ImGuiCol_TabHovered] = to_vec4(accent);
  c[ImGuiCol_TabActive] = to_vec4(accent_muted);
  c[ImGuiCol_TabUnfocused] = to_vec4(title_bg);
  c[ImGuiCol_TabUnfocusedActive] = to_vec4(accent_unfocused);

  c[ImGuiCol_PlotHistogram] = to_vec4(accent);
  c[ImGuiCol_PlotHistogramHovered] = to_vec4(accent_light);

  c[ImGuiCol_TableHeaderBg] = to_vec4(raised_bg);
  c[ImGuiCol_TableBorderStrong] = to_vec4(table_border_strong);
  c[ImGuiCol_TableBorderLight] = to_vec4(table_border_light);
  // Rows alternate between no tint and a faint one, in tables that ask for row backgrounds.
  c[ImGuiCol_TableRowBg] = with_alpha(black, 0.0f);
  c[ImGuiCol_TableRowBgAlt] = with_alpha(white, 0.03f);

  c[ImGuiCol_TextSelectedBg] = with_alpha(accent, 0.35f);
  c[ImGuiCol_NavHighlight] = to_vec4(accent_light);
  c[ImGuiCol_ModalWindowDimBg] = with_alpha(black, 0.55f);

  style.WindowRounding = 8.0f;
  style.ChildRounding = 6.0f;
  style.FrameRounding = 5.0f;
  style.PopupRounding = 6.0f;
  style.ScrollbarRounding = 8.0f;
  style.GrabRounding = 4.0f;
  style.TabRounding = 5.0f;

  style.WindowBorderSize = 1.0f;
  style.ChildBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  // At zero, RenderFrame draws no border even where play_button asks for one.
  style.FrameBorderSize = 0.0f;
  style.TabBorderSize = 0.0f;

  style.WindowPadding = ImVec2(10.0f, 10.0f);
  // Counted on both sides: button_width adds 2 * 10 = 20 to the label's width, and a 16-point font
  // gives frames 16 + 2 * 5 = 26 high.
  style.FramePadding = ImVec2(10.0f, 5.0f);
  // The horizontal part is also the gap same_line_if_fits allows for before it keeps an item on
  // the row.
  style.ItemSpacing = ImVec2(8.0f, 6.0f);
  style.ItemInnerSpacing = ImVec2(6.0f, 4.0f);
  style.CellPadding = ImVec2(6.0f, 4.0f);
  style.IndentSpacing = 18.0f;
  style.ScrollbarSize = 12.0f;
  style.GrabMinSize = 10.0f;
}

}  // namespace veld::ui
