/*
 * Moves playback attempts forward by one step per call of supervise_player, which does nothing
 * while no process is held. A call drains the player's link first, then asks about the process,
 * then judges by the reported facts, or by the attempt's age when there are none to go by. An
 * attempt that is over goes through attempt_ended, which saves what must outlive it, has
 * stop_attempt clear the per-attempt state, and then finishes, relaunches or gives up. The small
 * queries read the same PlaybackState.
 */
#include "playback/supervision.h"

#include "playback/playback_state.h"
#include "platform/os_error.h"
#include "playback/launch.h"
#include "playback/resume.h"
#include "playback/placement.h"
#include "text/text.h"

#include <algorithm>
#include <variant>

namespace veld {

std::optional<float> attempt_age_seconds(const PlaybackState& playback, const platform::Clock& clock) {
  if (!playback.attempt_started_at) return std::nullopt;
  const auto elapsed = clock.monotonic_now() - *playback.attempt_started_at;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  // Only the part below a second is left here: 2.5 s gives 2 and 500000000 ns, so 2.5f.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
  return static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

const CatalogItem* playing_entry(const PlaybackState& playback) {
  return playback.now_playing ? &*playback.now_playing : nullptr;
}

std::string_view playing_name(const PlaybackState& playback) {
  if (const CatalogItem* item = playing_entry(playback)) return item->name;
  return fallback_channel_name;
}

std::optional<std::size_t> playing_row(const PlaybackState& playback, const Catalog& items) {
  if (!playback.now_playing || !playback.playing_item || *playback.playing_item >= items.size()) return std::nullopt;
  // The index may date from another catalog, so the row counts only while it still holds the
  // played address.
  if (items[*playback.playing_item].url() != playback.now_playing->url) return std::nullopt;
  return playback.playing_item;
}

void find_playing_row(PlaybackState& playback, CatalogState& catalog) {
  if (!playback.now_playing) return;
  std::optional<std::size_t> row = playing_row(playback, catalog.items);
  if (!row) row = catalog.items.find_url(playback.now_playing->url);
  // Both are assigned even when no row was found, which clears a mark left from the previous
  // catalog.
  playback.playing_item = row;
  catalog.highlighted_item = row;
}

// The answer depends on the channel, which stop_attempt resets, so it has to be read before an
// attempt is stopped.
bool judged_by_events(const PlaybackState& playback) { return playback.channel && playback.channel->idle_start; }

bool attempt_playing(const PlaybackState& playback, const platform::Clock& clock) {
  if (judged_by_events(playback)) return playback.channel->facts.started;
  const std::optional<float> age = attempt_age_seconds(playback, clock);
  // Without a recorded start there is no age to hold against the attempt, and it counts as
  // playing.
  return !age || *age > playing_threshold_s;
}

namespace {

bool is_film(const PlaybackState& playback) {
  return playback.now_playing && playback.now_playing->kind != ContentKind::Live;
}

// An end of file after the picture ran, not far before a known duration.
bool reached_the_end(const PlayerFacts& facts) {
  if (!facts.started || facts.end_reason != "eof") return false;
  // With a duration of 5400, an end at 5370 or later is the real end and 5369 is a drop. If the
  // duration or the position is unknown, the end of file is taken at its word.
  return !(facts.duration && facts.time_pos && *facts.time_pos < *facts.duration - end_margin_s);
}

// Ends the attempt's process unless it has ended by itself (its handle is
// then spent), and hides the video.
void stop_attempt(PlayerContext ctx, bool process_ended) {
  // An idle player outlives its file, so it has to be terminated here; the handle is needed for
  // that and is released only afterwards.
  if (ctx.playback.player_process && !process_ended) ctx.platform.processes.terminate(ctx.playback.player_process->process);
  ctx.playback.player_process.reset();
  ctx.playback.channel.reset();
  ctx.playback.playing_since.reset();
  set_player_window_visible(ctx.playback, ctx.platform.child_windows, false);
}

// Decides what follows an attempt that is over: a film seen to its end finishes, anything else is
// retried or given up. process_ended tells whether the process has already exited. Everything
// taken from the channel or from playing_since must be read before stop_attempt, which resets
// both.
void attempt_ended(PlayerContext ctx, bool process_ended) {
  PlaybackState& playback = ctx.playback;
  const bool events = judged_by_events(playback);
  if (events && is_film(playback) && reached_the_end(playback.channel->facts)) {
    stop_attempt(ctx, process_ended);
    playback.finished = true;
    // Seen to the end: nothing to pick up again.
    playback.last_position.reset();
    if (playback.now_playing) {
      // The points are loaded on first need and then kept in the playback state.
      if (!playback.resume_points) playback.resume_points = load_resume_points(ctx.platform.environment);
      // The file is rewritten only when there was an entry to remove.
      if (resume_position(*playback.resume_points, playback.playing_playlist, playback.now_playing->url)) {
        forget_position(*playback.resume_points, playback.playing_playlist, playback.now_playing->url);
        save_resume_points(*playback.resume_points, ctx.platform.environment);
      }
    }
    ctx.window.status_message = text::fill(finished_status, {playing_name(playback)});
    return;
  }
  // Worked out now because stop_attempt clears playing_since.
  const bool played_long =
      events && playback.playing_since && ctx.platform.clock.monotonic_now() - *playback.playing_since >= fresh_attempts_after;
  if (events && is_film(playback)) {
    // A film that dropped picks up where it was, also after an attempt that
    // never got as far.
    const PlayerFacts& facts = playback.channel->facts;
    if (facts.started && facts.time_pos) playback.last_position = facts.time_pos;
    // The position is copied out of the channel's facts, so the relaunch below can still start
    // from it.
    if (playback.last_position && *playback.last_position > 0) playback.start_at = playback.last_position;
  }
  stop_attempt(ctx, process_ended);
  if (played_long) {
    // The relaunch counts as the first of a new sequence, so a long-running stream that drops now
    // and then does not use up its attempts.
    playback.attempt = 1;
  } else if (playback.attempt >= max_attempts) {
    const std::string name(playing_name(playback));
    playback.player_error = text::fill(failure_text, {name});
    ctx.window.status_message = text::fill(failure_status, {name});
    // The sequence is over after the third failure; a start position left behind would otherwise
    // remain set for a later launch.
    playback.start_at.reset();
    end_session(ctx);
    return;
  } else {
    // Attempts 1 and 2 lead here when they fail, giving launches 2 and 3.
    ++playback.attempt;
  }
  // The player's own copy: the catalog on screen may be another one now.
  if (playback.now_playing) launch_player(ctx);
}

}  // namespace

void supervise_player(PlayerContext ctx) {
  if (!ctx.playback.player_process) return;
  platform::Platform& os = ctx.platform;
  PlaybackState& playback = ctx.playback;

  if (playback.resume_offer && os.clock.monotonic_now() >= playback.resume_offer->until) playback.resume_offer.reset();
  // Drained before any judgement, so that the tests below see the latest reports.
  drain_player_channel(playback, os);
  if (judged_by_events(playback) && !playback.channel->connected_once &&
      os.clock.monotonic_now() - playback.channel->spawned_at >= idle_answer_limit) {
    // Another player, or an old one: the same attempt the way it always worked.
    stop_attempt(ctx, false);
    // The attempt number is left alone: this replaces the attempt and is not counted here as a
    // failed one.
    playback.address_on_command_line = true;
    launch_player(ctx);
    return;
  }

  const platform::ExitQuery query = os.processes.query_exit(playback.player_process->process);
  if (const auto* error = std::get_if<platform::QueryError>(&query)) {
    // A failed query says nothing about the player, so the attempt is kept and asked about again
    // on the next call.
    playback.player_error = text::fill(monitor_error_text, {platform::os_error_text(error->code)});
    return;
  }

  if (std::get<std::optional<int>>(query)) {
    // What it said before it went is still in the link.
    drain_player_channel(playback, os);
    // Any exit code counts as a failed attempt, 0 included.
    attempt_ended(ctx, true);
    return;
  }

  if (judged_by_events(playback)) {
    const PlayerFacts& facts = playback.channel->facts;
    // Tested before started, since both can be set once a file that was playing has ended.
    if (facts.end_reason) {
      // An idle player stays when its file ends; the attempt is over.
      attempt_ended(ctx, false);
    } else if (facts.started) {
      // Set once per attempt; played_long is measured from this moment, not from the launch.
      if (!playback.playing_since) playback.playing_since = os.clock.monotonic_now();
      if (is_film(playback) && facts.time_pos) {
        // Kept outside the channel so that the position survives an attempt that ends before
        // reporting one.
        playback.last_position = facts.time_pos;
        playback.last_duration = facts.duration;
      }
      playback.player_error.reset();
      if (!video_covered(ctx)) set_player_window_visible(playback, os.child_windows, true);
      if (const CatalogItem* item = playing_entry(playback))
        ctx.window.status_message = text::fill(playing_status, {item->name});
    } else if (const auto since = playback.channel->loaded_at ? playback.channel->loaded_at : playback.attempt_started_at;
               since && os.clock.monotonic_now() - *since >= start_limit) {
      // Nothing started within the limit, counted from loaded_at when it is set, else from the
      // launch. The process may still be running, so it is passed on as not ended.
      attempt_ended(ctx, false);
    }
    return;
  }

  const std::optional<float> age = attempt_age_seconds(playback, os.clock);
  // No reports to go by: having outlived the threshold is the only sign of playing, and this is
  // repeated on every later call.
  if (age && *age > playing_threshold_s) {
    playback.player_error.reset();
    if (!video_covered(ctx)) set_player_window_visible(playback, os.child_windows, true);
    if (const CatalogItem* item = playing_entry(playback))
      ctx.window.status_message = text::fill(playing_status, {item->name});
  }
}

void ensure_player_window(PlaybackState& playback, platform::ChildWindows& windows, const Shell& shell) {
  if (playback.player_window) return;
  const auto parent = shell.native_parent();
  if (!parent) return;
  if (auto window = windows.create(*parent)) {
    playback.player_window = window;
    // Cleared before the hide below, so that no visibility noted earlier is carried over to the
    // new window.
    playback.player_window_shown.reset();
    set_player_window_visible(playback, windows, false);
  }
}

}  // namespace veld
