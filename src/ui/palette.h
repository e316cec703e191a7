// Every colour the program draws with: the theme's surfaces and accent, and
// the text and fills of the views. Views name a colour from here and never
// write one out.
#pragma once

#include <imgui.h>

namespace veld::ui {

constexpr ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

// The same colour as the style's floating-point channels, each exactly n / 255.
inline ImVec4 to_vec4(ImU32 colour) {
  return ImVec4(static_cast<float>((colour >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f,
                static_cast<float>((colour >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f,
                static_cast<float>((colour >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f,
                static_cast<float>((colour >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f);
}

constexpr ImU32 black = rgb(0, 0, 0);
constexpr ImU32 white = rgb(255, 255, 255);
constexpr ImU32 transparent = rgb(0, 0, 0, 0);

// The theme. Backgrounds, darkest first.
constexpr ImU32 title_bg = rgb(16, 17, 20);
constexpr ImU32 window_bg = rgb(20, 21, 25);
constexpr ImU32 raised_bg = rgb(27, 29, 34);
constexpr ImU32 popup_bg = rgb(30, 32, 38);
constexpr ImU32 frame_bg = rgb(35, 38, 45);
constexpr ImU32 frame_hovered = rgb(45, 49, 58);
constexpr ImU32 frame_active = rgb(54, 59, 70);

constexpr ImU32 theme_text = rgb(232, 234, 238);
constexpr ImU32 theme_text_disabled = rgb(128, 133, 143);

constexpr ImU32 scrollbar_grab = rgb(62, 66, 76);
constexpr ImU32 scrollbar_grab_hovered = rgb(80, 85, 97);
constexpr ImU32 scrollbar_grab_active = rgb(98, 104, 118);
constexpr ImU32 table_border_strong = rgb(52, 56, 64);
constexpr ImU32 table_border_light = rgb(40, 43, 50);

// The accent and its shades.
constexpr ImU32 accent = rgb(59, 130, 246);
constexpr ImU32 accent_light = rgb(96, 165, 250);
constexpr ImU32 accent_dark = rgb(37, 99, 235);
constexpr ImU32 accent_muted = rgb(41, 86, 168);
constexpr ImU32 accent_unfocused = rgb(33, 55, 98);

// Text of the views in shades of grey, brightest first.
constexpr ImU32 text_light = rgb(210, 210, 210);      // error details, programme titles
constexpr ImU32 text_muted = rgb(180, 180, 180);      // the volume level, the missing-guide notice
constexpr ImU32 text_muted_small = rgb(170, 170, 170);  // the volume level beside the channel list
constexpr ImU32 text_secondary = rgb(160, 160, 160);  // status lines, counts, descriptions
constexpr ImU32 text_prompt = rgb(150, 150, 150);     // the idle screen's invitation
constexpr ImU32 text_hint = rgb(140, 140, 140);
constexpr ImU32 text_faint_hint = rgb(110, 110, 110);

constexpr ImU32 error_red = rgb(250, 90, 90);
constexpr ImU32 leave_red = rgb(255, 130, 130);         // leaving full screen
constexpr ImU32 highlight_blue = rgb(140, 190, 255);    // the playing channel, the attempt, the chosen file
constexpr ImU32 category_blue = rgb(130, 170, 220);
constexpr ImU32 programme_time_blue = rgb(180, 210, 255);
constexpr ImU32 on_air_green = rgb(80, 220, 120);
constexpr ImU32 list_guide_green = rgb(150, 200, 160);  // the programme under a channel of the list
constexpr ImU32 status_guide_green = rgb(160, 220, 180);  // the programme in the status line

// The area under the video, and the strip at its left edge that brings the
// channel list back in full screen.
constexpr ImU32 video_area = rgb(10, 10, 10);
constexpr ImU32 list_edge_hint = rgb(80, 140, 240, 40);

// The buttons of the alternative channels on the failure screen.
constexpr ImU32 alternative_button = rgb(25, 60, 115);
constexpr ImU32 alternative_button_hovered = rgb(38, 84, 156);
constexpr ImU32 alternative_button_active = rgb(48, 100, 180);

// Painted over the panels under a dialog.
constexpr ImU32 dialog_backdrop = rgb(0, 0, 0, 175);

// Behind a channel logo, so that dark logos on clear backgrounds still show.
constexpr ImU32 logo_backdrop = rgb(255, 255, 255, 18);

}  // namespace veld::ui
