// The one application state value. It lives on the UI thread from the first
// frame to the window's close; worker threads never see it.
#pragma once

#include "app/jobs.h"
#include "catalog/catalog_item.h"
#include "guide/programme.h"
#include "library/playlist_entry.h"
#include "platform/native_window.h"
#include "platform/platform.h"
#include "playback/player_session.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veld {

inline constexpr std::string_view initial_status_message = "Nenhuma lista selecionada.";
inline constexpr std::string_view initial_guide_status = "Nenhum guia EPG carregado.";

struct AddPlaylistForm {
  int add_mode = 0;        // 0 M3U playlist, 1 Xtream Codes
  int add_m3u_source = 0;  // 0 local file, 1 web address
  std::string add_name;
  std::optional<std::filesystem::path> add_local_file;
  std::string add_web_url;
  bool add_xtream_has_full_url = false;
  std::string add_xtream_url;
  std::string add_xtream_host;
  std::string add_xtream_user;
  std::string add_xtream_password;
  std::optional<std::string> add_error;
  bool add_window_open = false;
  bool playlist_job_busy = false;
};

struct PixelRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct AppState {
  // Runs the start-up sequence: registry, default playlist, first load.
  explicit AppState(platform::Platform& platform);
  // Terminates a running player and destroys its window; waits for nothing.
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  platform::Platform& platform;

  // Shell
  std::string status_message{initial_status_message};
  bool fullscreen = false;
  bool fullscreen_list_visible = false;
  bool focus_search_requested = false;

  // Library
  std::vector<PlaylistEntry> playlists;
  std::optional<std::size_t> selected_playlist;
  std::string rename_buffer;
  std::string epg_url_buffer;
  bool rename_active = false;
  AddPlaylistForm add_form;
  std::optional<OneShotReceiver<PlaylistJobResult>> playlist_job;

  // Catalog
  std::vector<CatalogItem> items;
  std::vector<std::size_t> visible_items;
  std::string search_text;
  std::string selected_category;
  std::vector<CategoryEntry> categories;
  std::array<std::uint64_t, 3> kind_counts{0, 0, 0};
  ContentKind content_tab = ContentKind::Live;
  bool list_pinned = false;
  std::optional<std::size_t> highlighted_item;
  // Changes whenever `items` is replaced or emptied, so derived values can be
  // kept until then.
  std::uint64_t catalog_generation = 0;

  // Playback
  std::optional<platform::NativeWindowHandle> player_window;
  std::optional<PlayerSession> player_process;
  std::optional<std::size_t> playing_item;
  std::uint32_t attempt = 1;
  std::optional<std::chrono::steady_clock::time_point> attempt_started_at;
  std::optional<std::string> player_error;
  std::uint32_t volume = 100;
  bool muted = false;
  std::optional<PixelRect> player_rect;
  // The failure screen's alternatives: one scan of the catalog per failure,
  // not one per frame (a scan of a very large list takes a noticeable time).
  struct AlternativesMemo {
    std::uint64_t catalog_generation = 0;
    std::size_t failed = 0;
    const CatalogItem* items = nullptr;
    std::size_t item_count = 0;
    std::vector<std::size_t> found;
  };
  std::optional<AlternativesMemo> alternatives_memo;

  // Guide
  ProgrammeGuide guide;
  std::string guide_status{initial_guide_status};
  bool guide_job_busy = false;
  std::optional<OneShotReceiver<GuideJobResult>> guide_job;
  bool guide_window_open = false;
};

// The 73-character folder under the user's Downloads that may hold a first
// playlist for a new installation.
inline constexpr std::string_view default_playlist_folder =
    "7b5140e2ef82f5fc08ff652fb11f2c90-a38bd476c937c996a371d8bd21392b3b275ad589";
inline constexpr std::string_view default_playlist_file = "iptv-master.m3u";
inline constexpr std::string_view default_playlist_name = "Lista Principal";

}  // namespace veld
