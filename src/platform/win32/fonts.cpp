// The fonts every Windows installation has: Segoe UI and its bold face,
// Segoe UI Emoji and Segoe UI Symbol.
#include "platform/fonts.h"

namespace veld::platform {

SystemFontCandidates system_font_candidates() {
  SystemFontCandidates fonts;
  fonts.text = {L"C:\\Windows\\Fonts\\segoeui.ttf"};
  fonts.bold_text = {L"C:\\Windows\\Fonts\\segoeuib.ttf"};
  fonts.colour_emoji = {L"C:\\Windows\\Fonts\\seguiemj.ttf"};
  fonts.symbols = {L"C:\\Windows\\Fonts\\seguisym.ttf"};
  return fonts;
}

}  // namespace veld::platform
