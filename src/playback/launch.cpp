/*
 * Starts, replays and ends playback by running an external player process and keeping
 * PlaybackState in step with it. play_item closes the old session, copies the chosen item and
 * calls replay, which resets the attempt, looks up a resume position and calls launch_player for a
 * single spawn. Resume points are loaded at first need, then shared by replay and end_session. The
 * order matters: end_session files the position under the old playlist and address, so it must run
 * before they are replaced.
 */
#include "playback/launch.h"

#include "playback/playback_state.h"
#include "catalog/personal_lists.h"
#include "platform/child_window.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/programs.h"
#include "platform/utf8_path.h"
#include "playback/placement.h"
#include "playback/player_contract.h"
#include "playback/supervision.h"
#include "text/text.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

namespace veld {
namespace fs = std::filesystem;
namespace {

// "Existing" is what the file system reports metadata for.
bool has_metadata(const fs::path& path) {
  // With an error code, an unreadable path counts as missing instead of throwing.
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

}  // namespace

namespace {

// Episodes count as films too: everything that is not live has a position worth keeping.
bool is_film(const CatalogItem& item) { return item.kind != ContentKind::Live; }

// Loads the points once and keeps them in the playback state; the returned reference points into
// it.
ResumePoints& resume_points(PlayerContext ctx) {
  if (!ctx.playback.resume_points) ctx.playback.resume_points = load_resume_points(ctx.platform.environment);
  return *ctx.playback.resume_points;
}

}  // namespace

void end_session(PlayerContext ctx) {
  PlaybackState& playback = ctx.playback;
  // Both values are taken out before the early return, so a second call saves nothing and the next
  // item cannot inherit them, even after a live channel.
  const std::optional<double> position = std::exchange(playback.last_position, std::nullopt);
  const std::optional<double> duration = std::exchange(playback.last_duration, std::nullopt);
  if (!playback.now_playing || !is_film(*playback.now_playing) || !position) return;
  remember_position(resume_points(ctx), playback.playing_playlist, playback.now_playing->url, *position, duration);
  // The optional is certainly filled here, since resume_points ran on the line before.
  save_resume_points(*playback.resume_points, ctx.platform.environment);
}

void play_item(PlayerContext ctx, std::size_t index) {
  // Tested before end_session, so a bad index leaves the current session untouched.
  if (index >= ctx.catalog.items.size()) return;
  end_session(ctx);
  // A copy, not a reference, so replay still works once the catalog holds other items.
  ctx.playback.now_playing = ctx.catalog.items[index];
  ctx.playback.playing_playlist = std::string(ctx.playlist_location);
  ctx.playback.playing_item = index;
  if (remember_played(ctx.catalog, index))
    save_personal_list(ctx.catalog.personal, PersonalList::Recents, ctx.platform.environment);
  replay(ctx);
}

void replay(PlayerContext ctx) {
  if (!ctx.playback.now_playing) return;
  // When the catalog does not hold the entry, the highlight stays where it was.
  if (const auto row = playing_row(ctx.playback, ctx.catalog.items)) ctx.catalog.highlighted_item = row;
  ctx.playback.attempt = 1;
  ctx.playback.player_error.reset();
  ctx.playback.finished = false;
  ctx.playback.resume_offer.reset();
  // Cleared first so that a live channel, or a film without a saved position, starts from the
  // beginning.
  ctx.playback.start_at.reset();
  // A film left halfway is offered from where it was; only a player that
  // takes its address over the link can start there.
  if (ctx.platform.player_links && is_film(*ctx.playback.now_playing)) {
    if (const auto seconds =
            resume_position(resume_points(ctx), ctx.playback.playing_playlist, ctx.playback.now_playing->url)) {
      // The position is used twice: start_at goes to the channel in launch_player, while the offer
      // carries it with a deadline five seconds from now.
      ctx.playback.start_at = seconds;
      ctx.playback.resume_offer =
          PlaybackState::ResumeOffer{*seconds, ctx.platform.clock.monotonic_now() + resume_offer_time};
    }
  }
  launch_player(ctx);
}

std::optional<std::size_t> next_episode(PlayerContext ctx) {
  const CatalogItem* played = playing_entry(ctx.playback);
  if (!played || played->kind != ContentKind::Series) return std::nullopt;
  const auto row = playing_row(ctx.playback, ctx.catalog.items);
  if (!row) return std::nullopt;
  const auto& items = ctx.catalog.items;
  // Searches forward only, skipping other kinds and categories: from row 4, with the next match at
  // row 7, it returns 7. It does not wrap around.
  for (std::size_t i = *row + 1; i < items.size(); ++i)
    if (items[i].kind() == ContentKind::Series && items[i].category() == played->category) return i;
  return std::nullopt;
}

void launch_player(PlayerContext ctx) {
  platform::Platform& os = ctx.platform;
  if (ctx.playback.player_process) {
    // Copied out before the reset, which destroys the stored session while its process handle is
    // still needed.
    const PlayerSession previous = *ctx.playback.player_process;
    ctx.playback.player_process.reset();
    // Never blocks: the killed process is reaped off the frame.
    os.processes.terminate(previous.process);
  }
  // The old channel and its facts belong to the player just stopped, so nothing of them may count
  // for the new one.
  ctx.playback.channel.reset();
  ctx.playback.playing_since.reset();
  // The command-line flag works for one launch: reading it also clears it, so the following launch
  // starts idle again. Without player links it is neither read nor cleared.
  const bool idle = os.player_links && !std::exchange(ctx.playback.address_on_command_line, false);
  // Taken out even when nothing is played below, so a position cannot leak into a later launch.
  const std::optional<double> start_at = std::exchange(ctx.playback.start_at, std::nullopt);
  // Comes after the stop on purpose: without an item, this call only ends the running player.
  if (!ctx.playback.now_playing) return;
  const CatalogItem& item = *ctx.playback.now_playing;

  ctx.window.status_message = text::fill(connecting_status, {item.name, std::to_string(ctx.playback.attempt)});
  ctx.playback.attempt_started_at = os.clock.monotonic_now();
  // Shown again by the player view once the attempt has had time to start.
  set_player_window_visible(ctx.playback, os.child_windows, false);

  PlayerCommandLine line;
  line.name = item.name;
  line.url = item.url;
  // Muting is carried as volume 0; the real level stays in the playback state for toggle_mute to
  // send later.
  line.start_volume = ctx.playback.muted ? 0 : ctx.playback.volume;
  const fs::path endpoint = platform::player_ipc_path(os.environment);
  line.ipc_path = platform::utf8_of(endpoint);
  line.platform_options = platform::player_embedding_options();
  line.host_window = ctx.playback.player_window;
  line.idle = idle;
  // A killed player leaves its socket behind; the next one's channel must be
  // the only one at that path.
  platform::remove_player_socket(endpoint);

  platform::ProcessOptions options;
  options.program = find_player_executable(os.environment);
  options.args = player_arguments(line);
  if (ctx.playback.player_window) options.unset_environment = platform::player_embedding_unset_environment();
  // No player may outlive Veld, even when Veld is killed.
  options.kill_with_parent = true;

  const platform::SpawnResult started = os.processes.spawn(options);
  // On failure there is neither a process nor a channel, both having been reset above, so only the
  // error texts remain to be set.
  if (const auto* failure = std::get_if<platform::SpawnError>(&started)) {
    const std::string reason = platform::os_error_text(failure->code);
    ctx.playback.player_error = text::fill(start_error_text, {reason});
    ctx.window.status_message = text::fill(start_error_status, {reason});
    return;
  }
  ctx.playback.player_process = PlayerSession{std::get<platform::ProcessHandle>(started)};
  if (os.player_links) {
    // Kept only with links. The address and start position wait in the channel, because an idle
    // player gets no address on its command line.
    PlayerChannel channel;
    channel.idle_start = idle;
    channel.spawned_at = os.clock.monotonic_now();
    channel.address = item.url;
    channel.start_at = start_at;
    ctx.playback.channel = std::move(channel);
  }
}

void end_playback(PlaybackState& playback, platform::Platform& platform) {
  if (playback.now_playing) {
    // end_session needs a full context but reads only the platform and playback parts, so an empty
    // catalog and window are enough at exit.
    CatalogState none;
    WindowState window;
    end_session(PlayerContext{platform, playback, none, window});
  }
  playback.channel.reset();
  if (playback.player_process) {
    const PlayerSession session = *playback.player_process;
    playback.player_process.reset();
    platform.processes.terminate(session.process);
  }
  // The window goes after the player embedded in it has been told to stop, and its handle is
  // cleared first so the state never names a destroyed window.
  if (playback.player_window) {
    const platform::NativeWindowHandle window = *playback.player_window;
    playback.player_window.reset();
    playback.player_window_shown.reset();
    platform.child_windows.destroy(window);
  }
  // The player is killed, so it never removes its own socket. Only one
  // instance runs per user, so a socket there is this run's or a dead one's.
  platform::remove_player_socket(platform::player_ipc_path(platform.environment));
}

std::string find_player_executable(const platform::Environment& env) {
  using platform::player_program;
  const fs::path name = platform::path_from_utf8(player_program);
  // Without a known executable path, the two places beside it are skipped and the search goes on
  // with the per-user folder.
  if (auto executable = env.executable_path(); executable && executable->has_parent_path()) {
    const fs::path folder = executable->parent_path();
    if (const fs::path candidate = folder / "bin" / name; has_metadata(candidate)) return platform::utf8_of(candidate);
    if (const fs::path candidate = folder / name; has_metadata(candidate)) return platform::utf8_of(candidate);
  }
  if (auto local = platform::local_data_root(env)) {
    if (const fs::path candidate = *local / "Veld" / "bin" / name; has_metadata(candidate))
      return platform::utf8_of(candidate);
  }
  for (const fs::path& candidate : platform::packaged_player_locations())
    if (has_metadata(candidate)) return platform::utf8_of(candidate);
  // Returned unchecked, so whether such a program exists shows only when launch_player spawns it.
  return std::string(player_program);
}

}  // namespace veld
