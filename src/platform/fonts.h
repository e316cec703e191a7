// Where this system keeps the fonts the program draws with: files to try, in
// order of preference. Paths only; loading them is the font atlas's business.
#pragma once

#include <filesystem>
#include <vector>

namespace veld::platform {

struct SystemFontCandidates {
  std::vector<std::filesystem::path> text;          // the first that exists is the text font
  std::vector<std::filesystem::path> bold_text;     // the bold face of `text` at each index; empty: none
  std::vector<std::filesystem::path> colour_emoji;  // the first that exists supplies colour emoji
  std::vector<std::filesystem::path> symbols;       // every one that exists fills in symbols
  // Faces for the scripts the text font lacks (CJK, Arabic, Hebrew, Thai,
  // the Indic scripts…). Every one that exists joins the fallback chain, in
  // this order; a character comes from the first face that has it. A font
  // collection (.ttc) names the face by its index.
  struct Face {
    std::filesystem::path file;
    int index = 0;
  };
  std::vector<Face> scripts;
};

SystemFontCandidates system_font_candidates();

}  // namespace veld::platform
