// Dark theme on top of ImGui's own dark colours.
#include "ui/theme.h"

namespace veld::ui {
namespace {

ImVec4 rgb(int r, int g, int b, float alpha = 1.0f) {
  return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, alpha);
}

ImVec4 with_alpha(ImVec4 colour, float alpha) { return ImVec4(colour.x, colour.y, colour.z, alpha); }

// Backgrounds, darkest first.
const ImVec4 window_bg = rgb(20, 21, 25);
const ImVec4 title_bg = rgb(16, 17, 20);
const ImVec4 raised_bg = rgb(27, 29, 34);
const ImVec4 popup_bg = rgb(30, 32, 38);
const ImVec4 frame_bg = rgb(35, 38, 45);
const ImVec4 frame_hovered = rgb(45, 49, 58);
const ImVec4 frame_active = rgb(54, 59, 70);

const ImVec4 text = rgb(232, 234, 238);
const ImVec4 text_disabled = rgb(128, 133, 143);
const ImVec4 hairline = rgb(255, 255, 255, 0.08f);

// The accent and its shades.
const ImVec4 accent = rgb(59, 130, 246);
const ImVec4 accent_light = rgb(96, 165, 250);
const ImVec4 accent_dark = rgb(37, 99, 235);
const ImVec4 accent_muted = rgb(41, 86, 168);

}  // namespace

void apply_dark_theme(ImGuiStyle& style) {
  ImGui::StyleColorsDark(&style);
  ImVec4* c = style.Colors;

  c[ImGuiCol_Text] = text;
  c[ImGuiCol_TextDisabled] = text_disabled;
  c[ImGuiCol_WindowBg] = window_bg;
  c[ImGuiCol_ChildBg] = rgb(255, 255, 255, 0.025f);  // a shade lighter than whatever holds it
  c[ImGuiCol_PopupBg] = with_alpha(popup_bg, 0.98f);
  c[ImGuiCol_Border] = hairline;
  c[ImGuiCol_BorderShadow] = rgb(0, 0, 0, 0.0f);

  c[ImGuiCol_FrameBg] = frame_bg;
  c[ImGuiCol_FrameBgHovered] = frame_hovered;
  c[ImGuiCol_FrameBgActive] = frame_active;

  c[ImGuiCol_TitleBg] = title_bg;
  c[ImGuiCol_TitleBgActive] = raised_bg;
  c[ImGuiCol_TitleBgCollapsed] = with_alpha(title_bg, 0.75f);
  c[ImGuiCol_MenuBarBg] = raised_bg;

  c[ImGuiCol_ScrollbarBg] = rgb(0, 0, 0, 0.0f);
  c[ImGuiCol_ScrollbarGrab] = rgb(62, 66, 76);
  c[ImGuiCol_ScrollbarGrabHovered] = rgb(80, 85, 97);
  c[ImGuiCol_ScrollbarGrabActive] = rgb(98, 104, 118);

  c[ImGuiCol_CheckMark] = accent_light;
  c[ImGuiCol_SliderGrab] = accent;
  c[ImGuiCol_SliderGrabActive] = accent_light;

  c[ImGuiCol_Button] = accent_muted;
  c[ImGuiCol_ButtonHovered] = accent;
  c[ImGuiCol_ButtonActive] = accent_dark;

  c[ImGuiCol_Header] = with_alpha(accent, 0.32f);
  c[ImGuiCol_HeaderHovered] = with_alpha(accent, 0.50f);
  c[ImGuiCol_HeaderActive] = with_alpha(accent, 0.70f);

  c[ImGuiCol_Separator] = hairline;
  c[ImGuiCol_SeparatorHovered] = with_alpha(accent, 0.70f);
  c[ImGuiCol_SeparatorActive] = accent;
  c[ImGuiCol_ResizeGrip] = with_alpha(accent, 0.15f);
  c[ImGuiCol_ResizeGripHovered] = with_alpha(accent, 0.60f);
  c[ImGuiCol_ResizeGripActive] = with_alpha(accent, 0.90f);

  c[ImGuiCol_Tab] = raised_bg;
  c[ImGuiCol_TabHovered] = accent;
  c[ImGuiCol_TabActive] = accent_muted;
  c[ImGuiCol_TabUnfocused] = title_bg;
  c[ImGuiCol_TabUnfocusedActive] = rgb(33, 55, 98);

  c[ImGuiCol_PlotHistogram] = accent;
  c[ImGuiCol_PlotHistogramHovered] = accent_light;

  c[ImGuiCol_TableHeaderBg] = raised_bg;
  c[ImGuiCol_TableBorderStrong] = rgb(52, 56, 64);
  c[ImGuiCol_TableBorderLight] = rgb(40, 43, 50);
  c[ImGuiCol_TableRowBg] = rgb(0, 0, 0, 0.0f);
  c[ImGuiCol_TableRowBgAlt] = rgb(255, 255, 255, 0.03f);

  c[ImGuiCol_TextSelectedBg] = with_alpha(accent, 0.35f);
  c[ImGuiCol_NavHighlight] = accent_light;
  c[ImGuiCol_ModalWindowDimBg] = rgb(0, 0, 0, 0.55f);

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
  style.FrameBorderSize = 0.0f;
  style.TabBorderSize = 0.0f;

  style.WindowPadding = ImVec2(10.0f, 10.0f);
  style.FramePadding = ImVec2(10.0f, 5.0f);
  style.ItemSpacing = ImVec2(8.0f, 6.0f);
  style.ItemInnerSpacing = ImVec2(6.0f, 4.0f);
  style.CellPadding = ImVec2(6.0f, 4.0f);
  style.IndentSpacing = 18.0f;
  style.ScrollbarSize = 12.0f;
  style.GrabMinSize = 10.0f;
}

}  // namespace veld::ui
