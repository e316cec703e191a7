// Where the distributions' packages install them: Noto Sans, else DejaVu
// Sans, as the text font; Noto Color Emoji; Symbola, then DejaVu Sans, for
// symbols.
#include "platform/fonts.h"

namespace veld::platform {

SystemFontCandidates system_font_candidates() {
  const std::vector<std::filesystem::path> dejavu_sans = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
  };
  SystemFontCandidates fonts;
  fonts.text = {
      "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
      "/usr/share/fonts/noto/NotoSans-Regular.ttf",
      "/usr/share/fonts/google-noto/NotoSans-Regular.ttf",
      "/usr/share/fonts/google-noto-vf/NotoSans[wght].ttf",
  };
  fonts.text.insert(fonts.text.end(), dejavu_sans.begin(), dejavu_sans.end());
  fonts.colour_emoji = {
      "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
      "/usr/share/fonts/noto/NotoColorEmoji.ttf",
      "/usr/share/fonts/google-noto-emoji/NotoColorEmoji.ttf",
      "/usr/share/fonts/google-noto-color-emoji-fonts/NotoColorEmoji.ttf",
      "/usr/share/fonts/noto-emoji/NotoColorEmoji.ttf",
      "/usr/share/fonts/TTF/NotoColorEmoji.ttf",
  };
  fonts.symbols = {
      "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
      "/usr/share/fonts/truetype/symbola/Symbola.ttf",
      "/usr/share/fonts/TTF/Symbola.ttf",
      "/usr/share/fonts/gdouros-symbola/Symbola.ttf",
  };
  fonts.symbols.insert(fonts.symbols.end(), dejavu_sans.begin(), dejavu_sans.end());
  return fonts;
}

}  // namespace veld::platform
