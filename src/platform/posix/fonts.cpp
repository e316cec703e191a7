// Where the distributions' packages install them: Noto Sans, else DejaVu
// Sans, as the text font, each with its bold face; Noto Color Emoji;
// Symbola, then DejaVu Sans, for symbols.
#include "platform/fonts.h"

namespace veld::platform {

SystemFontCandidates system_font_candidates() {
  // A regular face and its bold face, one installation's pair.
  struct Faces {
    const char* regular;
    const char* bold;  // "": the family ships one file for every weight
  };
  const Faces dejavu_sans[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      {"/usr/share/fonts/TTF/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"},
      {"/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf", "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf"},
      {"/usr/share/fonts/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"},
  };
  const Faces noto_sans[] = {
      {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"},
      {"/usr/share/fonts/noto/NotoSans-Regular.ttf", "/usr/share/fonts/noto/NotoSans-Bold.ttf"},
      {"/usr/share/fonts/google-noto/NotoSans-Regular.ttf", "/usr/share/fonts/google-noto/NotoSans-Bold.ttf"},
      {"/usr/share/fonts/google-noto-vf/NotoSans[wght].ttf", ""},
  };
  SystemFontCandidates fonts;
  const auto add_text = [&fonts](const Faces& faces) {
    fonts.text.emplace_back(faces.regular);
    fonts.bold_text.emplace_back(faces.bold);
  };
  for (const Faces& faces : noto_sans) add_text(faces);
  for (const Faces& faces : dejavu_sans) add_text(faces);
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
  for (const Faces& faces : dejavu_sans) fonts.symbols.emplace_back(faces.regular);
  return fonts;
}

}  // namespace veld::platform
