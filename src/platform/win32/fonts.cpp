// The fonts every Windows installation has: Segoe UI and its bold face,
// Segoe UI Emoji and Segoe UI Symbol; and the system's faces for the other
// scripts, which optional features or older versions can leave out.
#include "platform/fonts.h"

namespace veld::platform {

SystemFontCandidates system_font_candidates() {
  SystemFontCandidates fonts;
  fonts.text = {L"C:\\Windows\\Fonts\\segoeui.ttf"};
  fonts.bold_text = {L"C:\\Windows\\Fonts\\segoeuib.ttf"};
  fonts.colour_emoji = {L"C:\\Windows\\Fonts\\seguiemj.ttf"};
  fonts.symbols = {L"C:\\Windows\\Fonts\\seguisym.ttf"};
  // Index 0 of each collection is its family's regular face.
  fonts.scripts = {
      {L"C:\\Windows\\Fonts\\segoeui.ttf", 0},   // Arabic, Hebrew
      {L"C:\\Windows\\Fonts\\LeelawUI.ttf", 0},  // Leelawadee UI: Thai, Lao
      {L"C:\\Windows\\Fonts\\msyh.ttc", 0},      // Microsoft YaHei: simplified Chinese
      {L"C:\\Windows\\Fonts\\msjh.ttc", 0},      // Microsoft JhengHei: traditional Chinese
      {L"C:\\Windows\\Fonts\\YuGothR.ttc", 0},   // Yu Gothic: Japanese kana and kanji
      {L"C:\\Windows\\Fonts\\malgun.ttf", 0},    // Malgun Gothic: Hangul
      {L"C:\\Windows\\Fonts\\Nirmala.ttf", 0},   // Nirmala UI: the Indic scripts (Windows 10)
      {L"C:\\Windows\\Fonts\\Nirmala.ttc", 0},   // the same as a collection (Windows 11)
  };
  return fonts;
}

}  // namespace veld::platform
