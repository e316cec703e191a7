// Where the distributions' packages install them: Noto Sans, else DejaVu
// Sans, as the text font, each with its bold face; Noto Color Emoji;
// Symbola, then DejaVu Sans, for symbols; the Noto Sans family of each other
// script, and Noto Sans CJK, for the scripts the text font lacks.
#include "platform/fonts.h"

#include <string>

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

  // One family per script, in each distribution's folder. The scripts most
  // often seen in channel lists come first; the order matters only where two
  // families share characters (digits and punctuation of their own).
  const char* const script_families[] = {
      "NotoSansArabic",    "NotoSansHebrew",    "NotoSansThai",       "NotoSansDevanagari", "NotoSansBengali",
      "NotoSansTamil",     "NotoSansTelugu",    "NotoSansKannada",    "NotoSansMalayalam",  "NotoSansGujarati",
      "NotoSansGurmukhi",  "NotoSansOriya",     "NotoSansSinhala",    "NotoSansLao",        "NotoSansKhmer",
      "NotoSansMyanmar",   "NotoSansGeorgian",  "NotoSansArmenian",   "NotoSansEthiopic",   "NotoSansThaana",
      "NotoSansSyriac",    "NotoSansMongolian", "NotoSansTifinagh",   "NotoSansNKo",        "NotoSansCherokee",
      "NotoSansCanadianAboriginal", "NotoSansYi", "NotoSansJavanese", "NotoSansBalinese",   "NotoSansSundanese",
      "NotoSansOlChiki",   "NotoSansAdlam",     "NotoSansVai",        "NotoSansLisu",       "NotoSansTaiLe",
      "NotoSansNewTaiLue", "NotoSansTaiTham",   "NotoSansTaiViet",    "NotoSansCham",       "NotoSansBuginese",
      "NotoSansCoptic",    "NotoSansGlagolitic", "NotoSansRunic",     "NotoSansOgham",
  };
  const char* const noto_folders[] = {
      "/usr/share/fonts/truetype/noto/",
      "/usr/share/fonts/noto/",
      "/usr/share/fonts/google-noto/",
  };
  for (const char* family : script_families)
    for (const char* folder : noto_folders)
      fonts.scripts.push_back({std::string(folder) + family + "-Regular.ttf", 0});
  // Noto Sans CJK: one collection for Chinese, Japanese and Korean; the face
  // at index 2 draws the ideographs in the simplified Chinese forms, the most
  // common in channel lists, and has kana and hangul too.
  for (const char* file : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                           "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
                           "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc"})
    fonts.scripts.push_back({file, 2});
  // Symbols and the scripts of mathematics, after every script's own digits.
  for (const char* family : {"NotoSansSymbols", "NotoSansSymbols2", "NotoSansMath"})
    for (const char* folder : noto_folders)
      fonts.scripts.push_back({std::string(folder) + family + "-Regular.ttf", 0});
  return fonts;
}

}  // namespace veld::platform
