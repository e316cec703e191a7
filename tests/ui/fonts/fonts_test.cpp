// The font atlas against the fonts installed on this machine: every character
// of every label has a real glyph at every text size, emoji come in colour
// where the emoji font has them, strong text has the bold face, fractional
// and high-density sizes keep their size in layout, and missing font files
// still give a usable atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "ui/fonts.h"
#include "ui/theme.h"

// ImGui is compiled with test-engine hooks; nothing is recorded here.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext*, const ImRect&, ImGuiID) {}
void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID, const char*, ImGuiItemStatusFlags) {}
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }

namespace veld::ui {
namespace {

namespace fs = std::filesystem;

// Every label and message of the program that has a character beyond ASCII.
constexpr const char* label_texts[] = {
    "▶ Reproduzindo: ",
    "➕ Adicionar Nova Playlist",
    "📅 Guia de Programação EPG (Grade de TV)",
    "O Host deve começar com http:// ou https://",
    "Usuário e senha são obrigatórios.",
    "URL inacessível ou servidor recusou a conexão (timeout / 404 / 401).",
    "➕ Adicionar Lista",
    "📺 Playlist M3U / M3U8",
    "⚡ Xtream Codes",
    "❌ {}",
    "📁 Arquivo Local (.m3u, .m3u8)",
    "🌐 Apenas a URL Web",
    "Nome de Exibição da Lista:",
    "📂 Escolher Arquivo do Disco...",
    "💾 Adicionar Lista Local",
    "💾 Validar e Salvar URL",
    "Nome de Exibição:",
    "Usuário:",
    "Validando conexão com servidor Xtream...",
    "⚡ Conectar e Salvar",
    "A URL deve começar com http:// ou https://",
    "📺 Lista:",
    "🔄 Atualizar Lista",
    "💾",
    "✕",
    "✏ Renomear",
    "🗑 Remover",
    "📅 Guia EPG",
    "⟳ Carregando EPG...",
    "Abrir Grade de Programação Completa (EPG)",
    "🔄 Atualizar EPG",
    "⟳ Carregando...",
    "Vídeo HLS",
    "Vídeo HLS (VOD)",
    "Qualidade Automática (Master HLS)",
    "Resoluções HLS",
    "Vídeo Individual",
    "série",
    "📺 Canais ({})",
    "🎬 Filmes ({})",
    "🍿 Séries ({})",
    "📁 Categoria: ",
    "📁 Todas as Categorias ({})",
    "🌟 Todas as Categorias",
    "🔍",
    "Buscar canal, filme ou série... (Ctrl+F)",
    "🕒 {} - {}",
    "⏭ Próximo (N)",
    "⏮ Anterior (P)",
    "🔊",
    "🔇",
    "Não foi possível conectar ao canal '{}'.\n\nFalha após 3 tentativas.\nO link expirou ou o servidor está offline.",
    "❌ Erro: Falha de conexão em '{}' após 3 tentativas.",
    "▶ Reproduzindo: {}",
    "📺 Selecione um canal na lista para assistir.",
    "⚠  Falha na Reprodução",
    "🔄 Tentar Novamente",
    "📺 Canais Alternativos Disponíveis:",
    "Detectamos outras qualidades ou transmissões para este canal na sua lista:",
    "▶  {}",
    "⛶ Tela Cheia",
    "🗗 Janela",
    "✕ Fechar Canais",
    "📺 Lista de Canais (Tab)",
    " • 🕒 {} ({})",
    "🗗 Sair da Tela Cheia (Esc/F11)",
    "📺 Menu & Canais",
    "✕ Ocultar",
    "📌 Fixado",
    "📌 Fixar",
    "🗗 Sair Tela Cheia",
    "Próximo Canal",
    "Baixando guia de programação (EPG)...",
    "Sem título",
    "▶ {} • 🕒 Agora: {} ({}-{})",
    "Selecione um canal na barra lateral para visualizar sua programação completa.",
    "● NO AR AGORA",
    "Nenhuma informação de EPG vinculada a este canal.",
    "É",  // upper-case accented letters come up in names and in search text
};

// How a glyph sits in the atlas: colour glyphs carry their own colours, mono ones are plain white
// texels that take the text colour when drawn.
enum class Ink { colour, mono };

// How each character beyond ASCII comes out with Noto Sans, Noto Color Emoji,
// Symbola and DejaVu Sans. Noto Color Emoji has no ● ⛶ ✕ ⟳ 🗗, so those are
// black and white from the symbol fonts; • and the accented letters are the
// text font's.
const std::map<char32_t, Ink> expected_ink = {
    {U'á', Ink::mono},   {U'ã', Ink::mono},   {U'ç', Ink::mono},   {U'É', Ink::mono},   {U'é', Ink::mono},
    {U'í', Ink::mono},   {U'ó', Ink::mono},   {U'õ', Ink::mono},   {U'•', Ink::mono},   {U'●', Ink::mono},
    {U'⛶', Ink::mono},   {U'✕', Ink::mono},   {U'⟳', Ink::mono},   {U'🗗', Ink::mono},  {U'⏭', Ink::colour},
    {U'⏮', Ink::colour}, {U'▶', Ink::colour}, {U'⚠', Ink::colour}, {U'⚡', Ink::colour}, {U'✏', Ink::colour},
    {U'❌', Ink::colour}, {U'➕', Ink::colour}, {U'🌐', Ink::colour}, {U'🌟', Ink::colour}, {U'🍿', Ink::colour},
    {U'🎬', Ink::colour}, {U'💾', Ink::colour}, {U'📁', Ink::colour}, {U'📂', Ink::colour}, {U'📅', Ink::colour},
    {U'📌', Ink::colour}, {U'📺', Ink::colour}, {U'🔄', Ink::colour}, {U'🔇', Ink::colour}, {U'🔊', Ink::colour},
    {U'🔍', Ink::colour}, {U'🕒', Ink::colour}, {U'🗑', Ink::colour},
};

// Each step moves on by the number of bytes ImTextCharFromUtf8 consumed, so the four bytes of "📺"
// give one entry, U+1F4FA.
std::vector<char32_t> decode(const char* text) {
  std::vector<char32_t> out;
  const char* end = text + std::char_traits<char>::length(text);
  while (text < end) {
    unsigned int c = 0;
    text += ImTextCharFromUtf8(&c, text, end);
    out.push_back(c);
  }
  return out;
}

// The set removes repeats. Control characters are left out because they have no glyph to look for,
// such as the newlines in the connection failure message; the space (0x20) stays in, so callers
// that expect ink must except it.
std::set<char32_t> label_characters() {
  std::set<char32_t> all;
  for (const char* text : label_texts)
    for (char32_t c : decode(text))
      if (c >= 0x20) all.insert(c);
  return all;
}

// Compares only the last part of each path, and the file must exist as well: a candidate that is
// listed but absent from this machine does not count.
bool installed(const std::vector<fs::path>& candidates, const char* file_name) {
  return std::any_of(candidates.begin(), candidates.end(),
                     [&](const fs::path& p) { return p.filename() == file_name && fs::exists(p); });
}

// An ImGui context of its own with a built atlas; current while it lives.
class Context {
 public:
  // ImGui::CreateContext leaves an already current context current, so GetIO() below would reach
  // the older one. Only one Context may therefore live at a time.
  Context(const FontSources& sources, float pixels_per_point = 1.0f) : context_(ImGui::CreateContext()) {
    ImGui::GetIO().IniFilename = nullptr;  // a test writes nothing into the working folder
    ImGui::GetIO().DisplaySize = ImVec2(1120, 680);
    build_fonts(ImGui::GetIO(), sources, pixels_per_point);
  }
  // Destroying the current context also leaves none current, which the next Context and the test
  // without a context depend on.
  ~Context() { ImGui::DestroyContext(context_); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

 private:
  ImGuiContext* context_;
};

// The atlas texels under a glyph.
struct Texels {
  int opaque = 0;     // alpha > 128
  int inked = 0;      // alpha > 0
  int not_white = 0;  // inked with a colour other than white
};

// Counts the texels of one glyph in the current context's atlas. The glyph must come from that
// same atlas, since its U and V are fractions of that texture's width and height.
Texels texels_of(const ImFontGlyph& glyph) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // RGBA is asked for whatever form the atlas is kept in: an alpha-only atlas is expanded to white
  // with that alpha, so mono glyphs read as 255, 255, 255. The pixels belong to the atlas and are
  // not freed here.
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  Texels t;
  // Rounded, not truncated: a product such as 36.9999 has to land on texel 37, or the box would
  // take in a column of the neighbouring glyph.
  const int x0 = static_cast<int>(std::lround(glyph.U0 * width));
  const int x1 = static_cast<int>(std::lround(glyph.U1 * width));
  const int y0 = static_cast<int>(std::lround(glyph.V0 * height));
  const int y1 = static_cast<int>(std::lround(glyph.V1 * height));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Four bytes a texel, rows one after another: in a texture 512 wide, x 3 and y 2 start at
      // byte (2 * 512 + 3) * 4 = 4108, with alpha at 4111.
      const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
      if (p[3] > 0) ++t.inked;
      if (p[3] > 128) ++t.opaque;
      // Fully transparent texels are passed over, because their colour is never seen and would
      // distort the count.
      if (p[3] > 0 && (p[0] != 255 || p[1] != 255 || p[2] != 255)) ++t.not_white;
    }
  return t;
}

// A custom rectangle belongs to one font and one code point, so the same emoji has a separate one
// for each size and both fields must match. IsPacked() rules out a rectangle that got no room in
// the texture.
bool is_custom_rect_glyph(const ImFont* font, char32_t c) {
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  return std::any_of(atlas.CustomRects.begin(), atlas.CustomRects.end(), [&](const ImFontAtlasCustomRect& r) {
    return r.Font == font && r.GlyphID == c && r.IsPacked();
  });
}

float effective_size(const ImFont* font) { return font->FontSize * font->Scale; }

// The width limit is far beyond any sample and a wrap width of 0 turns wrapping off, so the whole
// text is measured on one line, in points.
float text_width(ImFont* font, const char* text) {
  return font->CalcTextSizeA(effective_size(font), 10000.0f, 0.0f, text).x;
}

// Building the atlas is the costly part, so one context serves the whole suite. The tests share it
// and must leave the atlas and the context as they found them.
class InstalledFonts : public ::testing::Test {
 protected:
  // When one of the four fonts is missing, context_ stays null and SetUp() skips each test, since
  // the expected glyphs hold only for this set of fonts.
  static void SetUpTestSuite() {
    const FontSources sources = default_font_sources();
    if (!installed(sources.ui_font_candidates, "NotoSans-Regular.ttf") ||
        !installed(sources.bold_font_candidates, "NotoSans-Bold.ttf") ||
        !installed(sources.color_emoji_candidates, "NotoColorEmoji.ttf") ||
        !installed(sources.symbol_font_candidates, "Symbola_hint.ttf"))
      return;
    context_ = std::make_unique<Context>(sources);
  }
  // Reset here and not left to the static's destructor: the tests outside this suite make contexts
  // of their own or need none to be current.
  static void TearDownTestSuite() { context_.reset(); }

  void SetUp() override {
    if (!context_) GTEST_SKIP() << "Noto Sans (regular and bold), Noto Color Emoji or Symbola is not installed";
  }

  static std::unique_ptr<Context> context_;
};

std::unique_ptr<Context> InstalledFonts::context_;

TEST_F(InstalledFonts, EverySizeIsBakedAndTheBodySizeIsTheDefault) {
  ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, static_cast<int>(text_sizes.size() + bold_text_sizes.size()));
  for (float size : text_sizes) {
    const ImFont* font = font_for_size(size);
    ASSERT_NE(font, nullptr) << size;
    EXPECT_FLOAT_EQ(effective_size(font), size);
  }
  // With a null FontDefault, ImGui falls back to the first font of the atlas, whatever its size,
  // so the default has to be set explicitly.
  ASSERT_NE(ImGui::GetIO().FontDefault, nullptr);
  EXPECT_FLOAT_EQ(effective_size(ImGui::GetIO().FontDefault), body_text_size);
}

// 10.2 lies 0.2 from 10 and 0.3 from 10.5, so it gets 10. Requests outside the range get the end
// sizes: 1 gives 10 and 100 gives 24.
TEST_F(InstalledFonts, SizesInBetweenGetTheNearestFont) {
  const struct {
    float asked;
    float got;
  } cases[] = {{10.2f, 10.0f}, {10.6f, 10.5f}, {13.4f, 13.0f}, {16.2f, 17.0f}, {1.0f, 10.0f}, {100.0f, 24.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(effective_size(font_for_size(c.asked)), c.got) << c.asked;
}

TEST_F(InstalledFonts, EveryLabelCharacterHasARealGlyphAtEverySize) {
  for (float size : text_sizes) {
    const ImFont* font = font_for_size(size);
    for (char32_t c : label_characters()) {
      // FindGlyph would hand back the fallback glyph and hide a gap; this call returns null
      // instead. The cast needs a 32-bit ImWchar, as 16 bits would cut U+1F4FA down to U+F4FA.
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      ASSERT_NE(glyph, nullptr) << "U+" << std::hex << static_cast<unsigned>(c) << " at " << size;
      // A space has a glyph with an advance but no ink, so it is not marked visible.
      if (c != U' ') {
        EXPECT_TRUE(glyph->Visible) << "U+" << std::hex << static_cast<unsigned>(c) << " at " << size;
      }
    }
  }
}

TEST_F(InstalledFonts, EmojiAreInColourWhereTheEmojiFontHasThem) {
  std::set<char32_t> beyond_ascii;
  for (char32_t c : label_characters())
    if (c > 0x7F) beyond_ascii.insert(c);
  std::set<char32_t> listed;
  for (const auto& [c, ink] : expected_ink) listed.insert(c);
  // Equality works both ways: a new symbol in a label without a table entry fails, and so does an
  // entry that no label uses any more. When a label changes, expected_ink has to follow.
  ASSERT_EQ(beyond_ascii, listed) << "the ink table must list exactly the labels' characters beyond ASCII";

  for (float size : text_sizes) {
    const ImFont* font = font_for_size(size);
    for (const auto& [c, ink] : expected_ink) {
      SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<unsigned>(c) << std::dec << " at " << size);
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      ASSERT_NE(glyph, nullptr);
      const Texels t = texels_of(*glyph);
      EXPECT_GT(t.inked, 0);
      if (ink == Ink::colour) {
        EXPECT_TRUE(is_custom_rect_glyph(font, c));
        EXPECT_TRUE(glyph->Colored);
        EXPECT_GT(t.opaque, 0);
        // More than a quarter of the inked texels must be coloured: of 400, at least 101. The rest
        // may be white, as parts of some emoji are.
        EXPECT_GT(t.not_white, t.inked / 4);
        // Scaled to the text, not left at the emoji font's own strike size,
        // and standing inside the line (in baked pixels, one transparent
        // border pixel on each side).
        const float ink_height = glyph->Y1 - glyph->Y0 - 2.0f;
        // For a font of 20 baked pixels the ink must be 12 to 20 pixels high. FontSize is compared
        // without Scale because the glyph's corners are in baked pixels too.
        EXPECT_GE(ink_height, 0.6f * font->FontSize);
        EXPECT_LE(ink_height, 1.0f * font->FontSize);
        // The ink may pass the line by one pixel at the top and at the bottom, which leaves room
        // for rounding the glyph's position.
        EXPECT_GE(glyph->Y0 + 1.0f, -1.0f);
        EXPECT_LE(glyph->Y1 - 1.0f, font->FontSize + 1.0f);
        // The advance is at least the ink's height, so a roughly square picture does not run into
        // the character after it.
        EXPECT_GE(glyph->AdvanceX, ink_height);
      } else {
        EXPECT_FALSE(glyph->Colored);
        // Any tint in the texels would be multiplied with the text colour, so mono ink has to be
        // pure white.
        EXPECT_EQ(t.not_white, 0);
      }
    }
  }
}

TEST_F(InstalledFonts, StrongTextHasTheBoldFaceAtItsSizes) {
  for (float size : bold_text_sizes) {
    SCOPED_TRACE(size);
    ImFont* bold = bold_font_for_size(size);
    ImFont* regular = font_for_size(size);
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(bold, regular) << "plain text never gets the bold face";
    EXPECT_EQ(strong_font_for_size(size), bold);
    EXPECT_FLOAT_EQ(effective_size(bold), size);
    // A different pointer alone does not prove a different face; the greater width at the same
    // size shows that the bold outlines were really baked.
    EXPECT_GT(text_width(bold, "[20:30 - 21:30] Jornal"), text_width(regular, "[20:30 - 21:30] Jornal"));
    // Symbols and colour emoji are merged into it as into the text face.
    const ImFontGlyph* mark = bold->FindGlyphNoFallback(U'●');
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->Visible);
    const ImFontGlyph* tv = bold->FindGlyphNoFallback(U'📺');
    ASSERT_NE(tv, nullptr);
    EXPECT_TRUE(tv->Colored);
  }
  // 24 is a text size without a bold font. bold_font_for_size answers null there and not with a
  // neighbouring size, while strong_font_for_size falls back to the text font.
  EXPECT_EQ(bold_font_for_size(24.0f), nullptr) << "no strong text at this size";
  EXPECT_EQ(strong_font_for_size(24.0f), font_for_size(24.0f));
}

// The escapes are the UTF-8 bytes of U+FE0F, U+FE0E and U+200D. A hex escape swallows every hex
// digit after it, so the space before "Falha" must stay: without it the F would join the escape.
TEST_F(InstalledFonts, PresentationSelectorsAndJoinersTakeNoSpace) {
  ImFont* font = font_for_size(body_text_size);
  EXPECT_FLOAT_EQ(text_width(font, "⚠\xEF\xB8\x8F Falha"), text_width(font, "⚠ Falha"));
  EXPECT_FLOAT_EQ(text_width(font, "▶\xEF\xB8\x8E"), text_width(font, "▶"));
  EXPECT_FLOAT_EQ(text_width(font, "📺\xE2\x80\x8D📺"), text_width(font, "📺📺"));
}

TEST_F(InstalledFonts, FractionalSizeIsTrueInLayoutAndInGlyphWidths) {
  ImFont* half = font_for_size(10.5f);
  EXPECT_FLOAT_EQ(effective_size(half), 10.5f);
  const char* sample = "Não foi possível conectar ao canal";
  // The sample has no line break and wrapping is off, so its height is one line: exactly the
  // font's size.
  EXPECT_FLOAT_EQ(half->CalcTextSizeA(10.5f, 10000.0f, 0.0f, sample).y, 10.5f);
  // Glyphs of the 10.5 font are neither the 10 nor the 11 font's.
  const float width = text_width(half, sample);
  EXPECT_GT(width, text_width(font_for_size(10.0f), sample));
  EXPECT_LT(width, text_width(font_for_size(11.0f), sample));
}

TEST(Fonts, HighDensityDisplaysBakeMorePixelsButKeepPointSizes) {
  const FontSources sources = default_font_sources();
  for (float ppp : {1.25f, 2.0f}) {
    // Made inside the loop so that each density's context is gone before the next one is created.
    Context context(sources, ppp);
    for (float size : text_sizes) {
      const ImFont* font = font_for_size(size);
      SCOPED_TRACE(::testing::Message() << size << " pt at " << ppp);
      EXPECT_FLOAT_EQ(effective_size(font), size);
      EXPECT_EQ(font->FontSize, std::round(font->FontSize));  // whole pixels: nothing truncated
      // 10.5 points at 1.25 are 13.125 pixels, so the bound is 12.625 and the smallest whole size
      // that passes is 13. Scale then brings the layout size back to 10.5.
      EXPECT_GE(font->FontSize, size * ppp - 0.5f);
    }
  }
}

TEST(Fonts, MissingFontFilesStillGiveAUsableAtlas) {
  const FontSources defaults = default_font_sources();
  // The first path does not exist; the second is a folder, so a path that exists is still not
  // necessarily a font that can be loaded.
  const std::vector<fs::path> nowhere = {"/nonexistent/veld/font.ttf", fs::path(VELD_FIXTURES_DIR)};
  const struct {
    const char* name;
    FontSources sources;
    bool expect_colour_emoji;
  } cases[] = {
      {"no font at all", {nowhere, nowhere, nowhere, nowhere}, false},
      {"only the emoji font", {nowhere, defaults.color_emoji_candidates, nowhere, nowhere}, true},
      {"the text font without its bold face", {defaults.ui_font_candidates, nowhere, nowhere, nowhere}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Context context(c.sources);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_GT(atlas.TexWidth, 0);
    ASSERT_NE(ImGui::GetIO().FontDefault, nullptr);
    EXPECT_FLOAT_EQ(effective_size(ImGui::GetIO().FontDefault), body_text_size);
    // None of the three cases has a bold file, so every bold size must answer null, even when the
    // text font itself is found.
    for (float size : bold_text_sizes) EXPECT_EQ(bold_font_for_size(size), nullptr);
    for (float size : text_sizes) {
      const ImFont* font = font_for_size(size);
      EXPECT_FLOAT_EQ(effective_size(font), size);
      EXPECT_NE(font->FindGlyphNoFallback(U'A'), nullptr);
      EXPECT_NE(font->FindGlyphNoFallback(U'ç'), nullptr);
      const ImFontGlyph* tv = font->FindGlyphNoFallback(U'📺');
      // When the emoji font is expected but this machine lacks it, neither branch runs and the
      // glyph goes unchecked, so the test also passes without that font.
      if (c.expect_colour_emoji && installed(defaults.color_emoji_candidates, "NotoColorEmoji.ttf")) {
        ASSERT_NE(tv, nullptr);
        EXPECT_TRUE(tv->Colored);
      } else if (!c.expect_colour_emoji) {
        EXPECT_EQ(tv, nullptr);
      }
    }

    // A frame runs on it, with the program's theme and a software cursor,
    // which draws from the atlas too.
    apply_dark_theme(ImGui::GetStyle());
    ImGui::GetIO().MouseDrawCursor = true;
    ImGui::GetIO().MousePos = ImVec2(40, 40);
    // NewFrame asserts that the atlas is built and that the display size is not negative; ImGui's
    // default size is, which is why Context sets one.
    ImGui::NewFrame();
    ImGui::Begin("probe");
    ImGui::TextUnformatted("📺 Canais");
    ImGui::End();
    ImGui::Render();
  }
}

TEST(Fonts, NoContextMeansNoFont) {
  // Holds only if every earlier test destroyed its context. A leaked one would stop the test here,
  // before the lookup is tried.
  ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_EQ(font_for_size(body_text_size), nullptr);
}

}  // namespace
}  // namespace veld::ui
