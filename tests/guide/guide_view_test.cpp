// The status line and the guide window through the headless driver.
#include "app/frame.h"
#include "services/cache.h"
#include "guide/download.h"
#include "guide/xmltv.h"
#include "services/jobs.h"
#include "ui/fonts.h"
#include "temp_dir.h"
#include "ui_driver.h"
#include "zone_for_test.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>

namespace veld {
namespace {

using testing::UiDriver;

// The texts must outlive the guide: literals, or texts the guide keeps.
Programme programme(std::string_view title, std::string_view desc, std::string_view start_label,
                    std::string_view stop_label, std::uint64_t start, std::uint64_t stop) {
  return Programme{title, desc, start_label, stop_label, start, stop};
}

// Two live channels, the guide knows the first by tvg-name only; the driver's
// clock reads 2026-12-20 21:00:00.
void fill(AppState& state) {
  state.items = {
      CatalogItem{"Globo", "Abertos", "Abertos", "http://127.0.0.1/1", "globo.sp", "Globo.br", ContentKind::Live},
      CatalogItem{"Cultura", "Educativos", "Educativos", "http://127.0.0.1/2", std::nullopt, std::nullopt,
                  ContentKind::Live},
      CatalogItem{"Sem Guia", "Outros", "Outros", "http://127.0.0.1/3", std::nullopt, std::nullopt, ContentKind::Live},
  };
  state.visible_items = {0, 1, 2};
  state.guide["globo.br"] = {
      programme("Jornal Nacional", "As notícias do dia.", "20:00", "21:00", 20261220200000, 20261220210000),
      programme("Novela", "", "21:00", "22:00", 20261220210000, 20261220220000),
      programme("Futebol", "Ao vivo.", "21:00", "--:--", 20261220210000, 0),
  };
  state.guide["cultura"] = {
      programme("Roda Viva", "Entrevista.", "18:00", "19:00", 20261220180000, 20261220190000),
  };
}

std::size_t count(const UiDriver& ui, std::string_view label) {
  std::size_t n = 0;
  for (const auto& item : ui.items())
    if (item.label == label) ++n;
  return n;
}

TEST(StatusLine, NowPlayingWithDescriptionTooltip) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  state.status_message = "▶ Reproduzindo: Globo";
  ui.frame();
  EXPECT_NE(ui.find("▶ Reproduzindo: Globo"), nullptr);
  EXPECT_EQ(ui.find("▶ Globo • 🕒 Agora: Novela (21:00-22:00)"), nullptr);  // nothing plays yet

  state.now_playing = state.items[0];  // found through its tvg-name; 21:00:00 ends the first programme
  ui.frame();
  const auto& now = ui.get("▶ Globo • 🕒 Agora: Novela (21:00-22:00)");
  ui.move_mouse(now.rect.GetCenter());
  ui.frame();
  const ImGuiWindow* tooltip = ui.window("##Tooltip_00");
  EXPECT_TRUE(tooltip != nullptr && tooltip->Active) << "empty description: an empty tooltip";

  state.now_playing = state.items[1];  // everything in the past: the first programme
  ui.frame();
  const auto& past = ui.get("▶ Cultura • 🕒 Agora: Roda Viva (18:00-19:00)");
  ui.move_mouse(past.rect.GetCenter());
  ui.frame();
  EXPECT_NE(ui.find("Entrevista."), nullptr);

  for (std::optional<CatalogItem> playing : {std::optional<CatalogItem>(state.items[2]), std::optional<CatalogItem>()}) {
    state.now_playing = playing;  // not in the guide; nothing played
    ui.frame();
    for (const auto& item : ui.items()) EXPECT_EQ(item.label.find("Agora"), std::string::npos) << item.label;
  }
}

// A playlist selected and playing Globo; its guide, without offsets, arrives
// as a guide job's result.
void start_with_guide(UiDriver& ui) {
  AppState& state = ui.state();
  fill(state);
  state.guide.clear();
  state.playlists = {PlaylistEntry{"Lista", "/listas/lista.m3u", {}, {}}};
  state.selected_playlist = 0;
  state.now_playing = state.items[0];
  state.guide_window_open = true;
  ProgrammeGuide guide;
  guide["globo.br"] = {
      programme("Jornal Nacional", "", "20:00", "21:00", 20261220200000, 20261220210000),
      programme("Novela", "", "21:00", "22:00", 20261220210000, 20261220220000),
  };
  auto [sender, receiver] = make_one_shot<GuideJobResult>();
  sender.send(std::move(guide));
  state.guide_job = std::move(receiver);
  state.guide_job_busy = true;
  ui.frames(2);
}

// What is on the air at 21:00 in the row, the status line and the window.
void expect_on_air(const UiDriver& ui, std::string_view title, std::string_view times) {
  const std::string start(times.substr(0, 5));
  EXPECT_EQ(ui.get("###guide_0").label, "🕒 " + start + " - " + std::string(title) + "###guide_0");
  EXPECT_NE(ui.find("▶ Globo • 🕒 Agora: " + std::string(title) + " (" + std::string(times) + ")"), nullptr);
  EXPECT_EQ(count(ui, "● NO AR AGORA"), 1u);
  // The mark beside the title on the air.
  EXPECT_NEAR(ui.get("● NO AR AGORA").rect.GetCenter().y, ui.get(std::string(title)).rect.GetCenter().y, 6.0f);
  EXPECT_NE(ui.find("[" + start + " - " + std::string(times.substr(6)) + "]"), nullptr);
}

TEST(GuideCorrection, MovesTheRowStatusLineAndWindowAndIsKeptAfterARestart) {
  namespace fs = std::filesystem;
  testing::TempDir kept;  // the data folder between the two runs
  {
    UiDriver ui;
    start_with_guide(ui);
    expect_on_air(ui, "Novela", "21:00-22:00");

    ui.click("###epg_correction");
    ui.frame();
    ui.click("+1 h##epg_correction_60");
    ui.frames(2);
    expect_on_air(ui, "Jornal Nacional", "21:00-22:00");
    EXPECT_NE(ui.find("⏱ Ajuste: +1 h"), nullptr);
    EXPECT_EQ(ui.state().guide["globo.br"][1].start_label, "22:00");

    // A new guide gets the correction when it is applied.
    start_with_guide(ui);
    expect_on_air(ui, "Jornal Nacional", "21:00-22:00");

    // Without a selection the selector opens no list.
    ui.state().selected_playlist.reset();
    ui.frame();
    ui.click("###epg_correction");
    ui.frame();
    EXPECT_EQ(ui.find("+1 h##epg_correction_60"), nullptr);
    fs::copy(ui.fakes().root.path() / "data", kept.path() / "data", fs::copy_options::recursive);
  }
  UiDriver restarted;
  fs::copy(kept.path() / "data", restarted.fakes().root.path() / "data",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  start_with_guide(restarted);
  expect_on_air(restarted, "Jornal Nacional", "21:00-22:00");
  EXPECT_NE(restarted.find("⏱ Ajuste: +1 h"), nullptr);

  // Another value from the list moves the guide from where it stands.
  restarted.click("###epg_correction");
  restarted.frame();
  restarted.click("+2 h##epg_correction_120");
  restarted.fakes().clock.local = {2026, 12, 20, 22, 30, 0};
  restarted.frames(2);
  expect_on_air(restarted, "Jornal Nacional", "22:00-23:00");
}

#ifndef _WIN32
// A guide written in UTC, seen from São Paulo (UTC−3): the row, the status
// line and the window name what is really on the air, with local times; a
// correction of +1 h then moves it, and is kept after a restart.
TEST(GuideInLocalTime, AGuideInUtcShowsLocalTimesAndTakesTheCorrection) {
  namespace fs = std::filesystem;
  testing::ZoneForTest zone("America/Sao_Paulo");
  const auto start_with_utc_guide = [](UiDriver& ui) {
    start_with_guide(ui);  // the selection, the player and the window
    auto [sender, receiver] = make_one_shot<GuideJobResult>();
    sender.send(parse_xmltv(R"(<tv>
      <programme start="20261220230000 +0000" stop="20261221000000 +0000" channel="globo.br"><title>Jornal Nacional</title></programme>
      <programme start="20261221000000 +0000" stop="20261221010000 +0000" channel="globo.br"><title>Novela</title></programme>
    </tv>)"));
    ui.state().guide_job = std::move(receiver);
    ui.state().guide_job_busy = true;
    ui.frames(2);
  };
  testing::TempDir kept;
  {
    UiDriver ui;
    start_with_utc_guide(ui);  // the fake clock reads 21:00 local
    expect_on_air(ui, "Novela", "21:00-22:00");
    ui.click("###epg_correction");
    ui.frame();
    ui.click("+1 h##epg_correction_60");
    ui.frames(2);
    expect_on_air(ui, "Jornal Nacional", "21:00-22:00");
    fs::copy(ui.fakes().root.path() / "data", kept.path() / "data", fs::copy_options::recursive);
  }
  UiDriver restarted;
  fs::copy(kept.path() / "data", restarted.fakes().root.path() / "data",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  start_with_utc_guide(restarted);
  expect_on_air(restarted, "Jornal Nacional", "21:00-22:00");
}
#endif

TEST(GuideWindow, ChannelShownAndOnAirMarks) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  state.guide_window_open = true;
  state.guide_status = "EPG ativo: 4 programas carregados em 2 canais.";
  ui.frame();
  EXPECT_NE(ui.find("EPG ativo: 4 programas carregados em 2 canais."), nullptr);
  EXPECT_NE(ui.find("Selecione um canal na barra lateral para visualizar sua programação completa."), nullptr);
  EXPECT_EQ(ui.find("● NO AR AGORA"), nullptr);

  state.now_playing = state.items[1];
  state.highlighted_item = 0;  // the highlight wins over what plays
  ui.frame();
  EXPECT_NE(ui.find("📺 Globo"), nullptr);
  EXPECT_NE(ui.find("(Abertos)"), nullptr);
  EXPECT_NE(ui.find("[20:00 - 21:00]"), nullptr);
  EXPECT_NE(ui.find("As notícias do dia."), nullptr);
  // At 21:00:00 the novela and the open-ended match are on, the news is over.
  EXPECT_EQ(count(ui, "● NO AR AGORA"), 2u);
  const float mark_y = ui.get("● NO AR AGORA").rect.Min.y;
  EXPECT_GT(mark_y, ui.get("Jornal Nacional").rect.Max.y);
  // The time, the mark and the title are strong text, in the bold face (whose
  // figures are as wide as the regular face's; its letters are wider).
  const struct {
    const char* label;
    float size;
    bool letters;
  } strong[] = {{"[20:00 - 21:00]", 13.0f, false}, {"● NO AR AGORA", 11.0f, true}, {"Jornal Nacional", 14.0f, true}};
  for (const auto& text : strong) {
    SCOPED_TRACE(text.label);
    const ImFont* bold = ui::bold_font_for_size(text.size);
    ASSERT_NE(bold, nullptr);
    const float width = ui.get(text.label).rect.GetWidth();
    EXPECT_NEAR(width, bold->CalcTextSizeA(text.size, FLT_MAX, 0.0f, text.label).x, 1.0f);
    if (text.letters) {
      EXPECT_GT(width, ui::font_for_size(text.size)->CalcTextSizeA(text.size, FLT_MAX, 0.0f, text.label).x + 1.0f);
    }
  }

  state.highlighted_item.reset();  // back to the playing channel: all over, no mark
  ui.frame();
  EXPECT_NE(ui.find("📺 Cultura"), nullptr);
  EXPECT_NE(ui.find("Roda Viva"), nullptr);
  EXPECT_EQ(ui.find("● NO AR AGORA"), nullptr);

  ui.fakes().clock.local = {};  // no clock: nothing is marked
  state.highlighted_item = 0;
  ui.frame();
  EXPECT_EQ(ui.find("● NO AR AGORA"), nullptr);

  ui.click("Fechar");
  EXPECT_FALSE(state.guide_window_open);
}

TEST(GuideWindow, EmptyTexts) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  state.guide_window_open = true;
  state.highlighted_item = 2;
  ui.frame();
  EXPECT_NE(ui.find("📺 Sem Guia"), nullptr);
  EXPECT_NE(ui.find("Nenhuma informação de EPG vinculada a este canal."), nullptr);
  EXPECT_NE(ui.find("Dica: Certifique-se de que a lista IPTV possui o link do guia XMLTV (url-tvg) ou insira a URL "
                    "acima."),
            nullptr);

  state.guide["sem guia"] = {};
  ui.frame();
  EXPECT_NE(ui.find("Nenhum programa listado para este canal no momento."), nullptr);

  state.highlighted_item = 9;  // out of range: no channel, even with one playing
  state.now_playing = state.items[0];
  ui.frame();
  EXPECT_NE(ui.find("Selecione um canal na barra lateral para visualizar sua programação completa."), nullptr);
}

// A channel with thousands of programmes: only the rows in view are drawn,
// and scrolling brings the later ones in.
TEST(GuideWindow, LongListsDrawOnlyVisibleRows) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  auto& many = state.guide["globo.br"];
  many.clear();
  for (int i = 0; i < 5000; ++i)
    many.push_back(programme(state.guide.keep("Programa " + std::to_string(i)),
                             i % 2 ? "Descrição longa o bastante para quebrar a linha quando a janela é estreita e mais."
                                   : "",
                             "10:00", "11:00", 20261220100000, 20261220110000));
  state.guide_window_open = true;
  state.highlighted_item = 0;
  ui.frames(2);
  EXPECT_NE(ui.find("Programa 0"), nullptr);
  std::size_t drawn = count(ui, "[10:00 - 11:00]");
  EXPECT_GT(drawn, 3u);
  EXPECT_LT(drawn, 40u);

  ImGuiWindow* window = nullptr;
  for (const auto& item : ui.items())
    if (item.label == "Programa 0") window = ImGui::FindWindowByName(item.window.c_str());
  ASSERT_NE(window, nullptr);
  ImGui::SetScrollY(window, window->ScrollMax.y);
  ui.frames(2);
  EXPECT_NE(ui.find("Programa 4999"), nullptr);
  EXPECT_EQ(ui.find("Programa 0"), nullptr);
  EXPECT_LT(count(ui, "[10:00 - 11:00]"), 40u);
}

// A long day opens at the programme on the air, not at midnight.
TEST(GuideWindow, OpensAtTheProgrammeOnTheAir) {
  UiDriver ui;
  AppState& state = ui.state();
  fill(state);
  auto& day = state.guide["globo.br"];
  day.clear();
  for (int hour = 0; hour < 24; ++hour) {
    const std::uint64_t start = 20261220000000 + static_cast<std::uint64_t>(hour) * 10000;
    day.push_back(programme(state.guide.keep("Hora " + std::to_string(hour)), "Descrição.",
                            state.guide.keep(std::to_string(hour) + ":00"),
                            state.guide.keep(std::to_string(hour + 1) + ":00"), start, start + 10000));
  }
  state.highlighted_item = 0;
  state.guide_window_open = true;
  ui.frames(2);
  ImGuiWindow* list = ImGui::FindWindowByName(ui.get("Hora 21").window.c_str());
  ASSERT_NE(list, nullptr);
  const ImRect mark = ui.get("● NO AR AGORA").rect;
  EXPECT_GE(mark.Min.y, list->InnerRect.Min.y);
  EXPECT_LE(mark.Max.y, list->InnerRect.Max.y);
  EXPECT_EQ(ui.find("Hora 0"), nullptr) << "midnight is scrolled out of view";

  // The user's own scrolling is kept while the same list stays shown.
  ImGui::SetScrollY(list, 0.0f);
  ui.frames(2);
  EXPECT_NE(ui.find("Hora 0"), nullptr);
}

// A restart whose playlist announces a guide that nobody serves (every curl
// ends as when nothing listens on the port): the guide kept in the cache
// file by an earlier run is in the rows at once, and the warning names the
// failed download. Without a cache file the rows have no programme.
TEST(CachedGuide, ShownAtStartWhileTheServerIsDown) {
  for (const bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "cache file" : "no cache file");
    UiDriver ui;
    testing::SandboxedPlatform& fakes = ui.fakes();
    const std::string guide_url = "http://127.0.0.1:9/guia.xml";
    const std::filesystem::path playlist = fakes.root.path() / "lista.m3u";
    std::ofstream(playlist) << "#EXTM3U url-tvg=\"" << guide_url << "\"\n"
                            << "#EXTINF:-1 tvg-id=\"globo.br\" group-title=\"Abertos\",Globo\n"
                            << "http://127.0.0.1/1\n";
    std::filesystem::create_directories(fakes.registry_file().parent_path());
    std::ofstream(fakes.registry_file()) << "Minha lista|" << playlist.string() << "||\n";
    if (cached) {
      const std::filesystem::path cache_file = guide_cache_path(cache_folder_path(fakes.environment), guide_url);
      std::filesystem::create_directories(cache_file.parent_path());
      std::ofstream(cache_file) << "<tv>\n"
                                << "<programme start=\"20261220200000\" stop=\"20261220210000\" channel=\"globo.br\">"
                                   "<title>Jornal</title></programme>\n"
                                << "<programme start=\"20261220210000\" stop=\"20261220220000\" channel=\"globo.br\">"
                                   "<title>Novela</title></programme>\n"
                                << "</tv>\n";
    }
    for (std::int64_t id = fakes.processes.next_id; id < fakes.processes.next_id + 10; ++id)
      fakes.processes.exit_codes[id] = 7;  // connection refused

    AppState& state = ui.state();
    ui.frames(2);
    ASSERT_EQ(state.items.size(), 1u);
    EXPECT_FALSE(state.guide_job_busy);
    EXPECT_EQ(state.guide_status, "Aviso EPG: Falha ao baixar arquivo EPG (XMLTV). — conexão recusada");
    bool shown = false;
    for (const auto& item : ui.items()) shown = shown || item.label.starts_with("🕒 21:00 - Novela");
    EXPECT_EQ(shown, cached);
    EXPECT_EQ(state.guide.size(), cached ? 1u : 0u);
  }
}

}  // namespace
}  // namespace veld
