// Takes the guide's screenshots without a display: the real frame through the
// headless driver, its draw data rasterised in software (the font atlas is
// the only texture) and written as PNG files.
//
//   guide_screenshots OUTPUT_FOLDER
#include "app/frame.h"
#include "catalog/m3u_loader.h"
#include "guide/guide_file.h"
#include "test_files.h"
#include "ui_driver.h"
#include "app/actions.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace veld {
namespace {

namespace fs = std::filesystem;

// Rows run from the top down without padding: pixel (x, y) starts at rgb[3 * (y * width + x)].
struct Image {
  int width, height;
  std::vector<float> rgb;  // linear 0..1, three per pixel
};

// Channels run from 0 to 1 and colour is not premultiplied by alpha; the blend in rasterise does
// that multiplication.
struct Colour {
  float r, g, b, a;
};

// The shifts come from ImGui's own macros, so the channels stay right whichever packed order ImGui
// is built with.
Colour unpack(ImU32 c) {
  return {static_cast<float>((c >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f,
          static_cast<float>((c >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f,
          static_cast<float>((c >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f,
          static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f};
}

// Triangles with interpolated colour and texture coordinates, alpha-blended
// as the OpenGL backend does, inside the command's clip rectangle.
void rasterise(const ImDrawData& data, Image& image) {
  // The atlas keeps ownership of these pixels, four bytes each, so nothing is freed here.
  unsigned char* atlas = nullptr;
  int atlas_w = 0, atlas_h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas, &atlas_w, &atlas_h);
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;
      // ClipRect holds left, top, right and bottom in x, y, z and w. Its edges round outwards and
      // are then cut to the image, which keeps every later write inside rgb. Positions are used as
      // image pixels directly, with no display offset or scale.
      const int cx0 = std::max(0, static_cast<int>(cmd.ClipRect.x));
      const int cy0 = std::max(0, static_cast<int>(cmd.ClipRect.y));
      const int cx1 = std::min(image.width, static_cast<int>(std::ceil(cmd.ClipRect.z)));
      const int cy1 = std::min(image.height, static_cast<int>(std::ceil(cmd.ClipRect.w)));
      // Testing e + 2 takes whole triangles only, and an ElemCount of 0 runs no pass.
      for (unsigned int e = 0; e + 2 < cmd.ElemCount; e += 3) {
        const ImDrawVert* v[3];
        // IdxOffset finds the command's place in the index buffer; VtxOffset is then added to the
        // index read there, since indices count from the command's own first vertex.
        for (int k = 0; k < 3; ++k) v[k] = &list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e) + k])];
        // Twice the signed area. The sign is kept because the weights below are divided by it,
        // which makes them positive inside the triangle for either winding.
        const float area = (v[1]->pos.x - v[0]->pos.x) * (v[2]->pos.y - v[0]->pos.y) -
                           (v[2]->pos.x - v[0]->pos.x) * (v[1]->pos.y - v[0]->pos.y);
        // A triangle with almost no area covers no pixel centre worth drawing, and dividing by it
        // would blow up the weights.
        if (std::fabs(area) < 1e-6f) continue;
        // The loops cover the triangle's bounding box cut to the clip rectangle; when the two do
        // not meet, x0 >= x1 or y0 >= y1 and nothing is drawn.
        const int x0 = std::max(cx0, static_cast<int>(std::floor(std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}))));
        const int x1 = std::min(cx1, static_cast<int>(std::ceil(std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}))));
        const int y0 = std::max(cy0, static_cast<int>(std::floor(std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}))));
        const int y1 = std::min(cy1, static_cast<int>(std::ceil(std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}))));
        const Colour c[3] = {unpack(v[0]->col), unpack(v[1]->col), unpack(v[2]->col)};
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // Each weight is the share of the area facing its vertex, sampled at the pixel centre.
            // For (0,0), (10,0), (0,10) the area is 100; pixel (2,3) has its centre at (2.5,3.5),
            // giving w0 = (48.75 - 8.75) / 100 = 0.4, w1 = 0.25 and w2 = 0.35.
            const float w0 = ((v[1]->pos.x - px) * (v[2]->pos.y - py) - (v[2]->pos.x - px) * (v[1]->pos.y - py)) / area;
            const float w1 = ((v[2]->pos.x - px) * (v[0]->pos.y - py) - (v[0]->pos.x - px) * (v[2]->pos.y - py)) / area;
            const float w2 = 1.0f - w0 - w1;
            // A negative weight means the centre lies beyond the edge facing that vertex.
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            const float u = w0 * v[0]->uv.x + w1 * v[1]->uv.x + w2 * v[2]->uv.x;
            const float t = w0 * v[0]->uv.y + w1 * v[1]->uv.y + w2 * v[2]->uv.y;
            // Takes the nearest texel without filtering. The clamp matters at u = 1, where a
            // 512-wide atlas would give column 512, one past the last.
            const int tx = std::clamp(static_cast<int>(u * static_cast<float>(atlas_w)), 0, atlas_w - 1);
            const int ty = std::clamp(static_cast<int>(t * static_cast<float>(atlas_h)), 0, atlas_h - 1);
            const unsigned char* texel = atlas + 4 * (static_cast<std::size_t>(ty) * static_cast<std::size_t>(atlas_w) + static_cast<std::size_t>(tx));
            const float a = (w0 * c[0].a + w1 * c[1].a + w2 * c[2].a) * static_cast<float>(texel[3]) / 255.0f;
            float* out = &image.rgb[3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x))];
            const float src[3] = {(w0 * c[0].r + w1 * c[1].r + w2 * c[2].r) * static_cast<float>(texel[0]) / 255.0f,
                                  (w0 * c[0].g + w1 * c[1].g + w2 * c[2].g) * static_cast<float>(texel[1]) / 255.0f,
                                  (w0 * c[0].b + w1 * c[1].b + w2 * c[2].b) * static_cast<float>(texel[2]) / 255.0f};
            // Blends over what is already there, so lists, commands and triangles must be drawn in
            // their given order. An alpha of 0.25 with white over black leaves 0.25.
            for (int k = 0; k < 3; ++k) out[k] = src[k] * a + out[k] * (1.0f - a);
          }
        }
      }
    }
  }
}

// Render must follow the frame, because GetDrawData is valid only after it and until the next
// frame begins. The state must be set up beforehand: what this one frame draws is the picture.
void shoot(testing::UiDriver& ui, const fs::path& file) {
  ui.frame();
  ImGui::Render();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  Image image{static_cast<int>(size.x), static_cast<int>(size.y), {}};
  image.rgb.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3, 0.0f);
  rasterise(*ImGui::GetDrawData(), image);
  std::vector<unsigned char> bytes(image.rgb.size());
  // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128, and 1.0 gives 255.5, cut to 255.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(std::clamp(image.rgb[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  stbi_write_png(file.string().c_str(), image.width, image.height, 3, bytes.data(), image.width * 3);
  std::printf("%s\n", file.string().c_str());
}

// The order matters to main, which picks items by index: 0 is Globo and 5 is Canal Natureza, the
// one entry without a tvg-id.
constexpr std::string_view demo_playlist = R"(#EXTM3U url-tvg="http://127.0.0.1:9/guia.xml"
#EXTINF:-1 tvg-id="Globo.br" group-title="Abertos",Globo
http://127.0.0.1:9/globo.ts
#EXTINF:-1 tvg-id="SBT.br" group-title="Abertos",SBT
http://127.0.0.1:9/sbt.ts
#EXTINF:-1 tvg-id="Cultura.br" group-title="Abertos",TV Cultura
http://127.0.0.1:9/cultura.ts
#EXTINF:-1 tvg-id="ESPN.br" group-title="Esportes",ESPN Brasil
http://127.0.0.1:9/espn.ts
#EXTINF:-1 tvg-id="SporTV.br" group-title="Esportes",SporTV
http://127.0.0.1:9/sportv.ts
#EXTINF:-1 group-title="Documentários",Canal Natureza
http://127.0.0.1:9/natureza.ts
)";

// Eight programmes on three channels, the counts that main writes into guide_status by hand;
// change both together.
constexpr std::string_view demo_guide = R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
<programme start="20261220180000 -0300" stop="20261220190000 -0300" channel="Globo.br"><title lang="pt">Jornal Regional</title><desc lang="pt">As notícias da sua região, com trânsito, tempo e esportes.</desc></programme>
<programme start="20261220190000 -0300" stop="20261220200000 -0300" channel="Globo.br"><title lang="pt">Novela das Sete</title></programme>
<programme start="20261220200000 -0300" stop="20261220204500 -0300" channel="Globo.br"><title lang="pt">Jornal Nacional</title><desc lang="pt">O principal telejornal do país: política, economia, cultura &amp; esportes, com correspondentes no Brasil e no exterior.</desc></programme>
<programme start="20261220204500 -0300" stop="20261220213000 -0300" channel="Globo.br"><title lang="pt">Novela das Nove</title><desc lang="pt">Capítulo 112: um segredo do passado volta à tona.</desc></programme>
<programme start="20261220213000 -0300" stop="20261220230000 -0300" channel="Globo.br"><title lang="pt">Futebol: Final do Campeonato</title><desc lang="pt">Transmissão ao vivo, direto do estádio.</desc></programme>
<programme start="20261220230000 -0300" stop="20261221000000 -0300" channel="Globo.br"><title lang="pt">Jornal da Noite</title></programme>
<programme start="20261220200000 -0300" stop="20261220220000 -0300" channel="SBT.br"><title lang="pt">Programa de Auditório</title></programme>
<programme start="20261220190000 -0300" stop="20261220220000 -0300" channel="ESPN.br"><title lang="pt">Basquete ao Vivo</title><desc lang="pt">Rodada decisiva da liga.</desc></programme>
</tv>
)";

}  // namespace
}  // namespace veld

int main(int argc, char** argv) {
  using namespace veld;
  if (argc != 2) {
    std::fprintf(stderr, "uso: guide_screenshots PASTA\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  veld::testing::UiDriver ui;
  AppState& state = ui.state();
  const fs::path list = ui.fakes().root.path() / "demo.m3u";
  const fs::path guide = ui.fakes().root.path() / "guia.xml";
  guide_test::write_file(list, demo_playlist);
  guide_test::write_file(guide, demo_guide);
  load_playlist_file(state, list.string());
  // std::get throws if the read gave anything but a guide, so the run stops instead of picturing
  // an empty one.
  state.guide = std::get<ProgrammeGuide>(read_guide_file(guide));
  // The guide was read directly, so the job's state is settled by hand to look like a finished
  // load.
  state.guide_job_busy = false;
  state.guide_job.reset();
  state.guide_status = "EPG ativo: 8 programas carregados em 3 canais.";
  // 21:40 falls within the football final, 21:30 to 23:00, which the label searched for below must
  // name.
  ui.fakes().clock.local = {2026, 12, 20, 21, 40, 0};

  // The status line of a playing channel, with the description on hover.
  state.now_playing = state.items[0];
  state.playing_item = 0;
  state.highlighted_item = 0;
  state.status_message = "▶ Reproduzindo: Globo";
  // ImGui takes sizes and hover from earlier frames, so a few must pass before the layout settles.
  ui.frames(3);
  if (const auto* now = ui.find("▶ Globo • 🕒 Agora: Futebol: Final do Campeonato (21:30-23:00)")) {
    ui.move_mouse(now->rect.GetCenter());
    ui.frames(2);
  }
  shoot(ui, out / "guide-status-line.png");

  // Takes the pointer off the status line, so that its hover text stays out of the next pictures.
  ui.move_mouse(ImVec2(10, 10));
  state.guide_window_open = true;
  ui.frames(3);
  shoot(ui, out / "guide-window.png");

  state.highlighted_item = 5;  // no guide for this channel
  ui.frames(2);
  shoot(ui, out / "guide-window-no-guide.png");
  return 0;
}
