/*
 * Keeps the conversation with a running player: connects, asks for property reports, loads the
 * address and turns each received line into PlayerFacts. drain_player_channel drives it all in a
 * fixed order of connect, load, poll, apply lines, and lastly handle a closed link.
 * apply_player_line separates replies from events, and also writes the volume and mute in
 * PlaybackState. Partial lines stay in the channel's incoming buffer between calls.
 */
#include "playback/player_channel.h"

#include "playback/json_reader.h"
#include "playback/playback_state.h"
#include "platform/paths.h"
#include "playback/player_contract.h"

#include <algorithm>
#include <cmath>

namespace veld {
namespace {

void on_connected(PlaybackState& playback, PlayerChannel& channel) {
  // A muted start has the level 0: the player's own mute must say so before
  // its first report, or the level kept for unmuting would be read as 0.
  channel.link->send(mute_message(playback.muted));
  for (std::size_t i = 0; i < observed_properties.size(); ++i)
    channel.link->send(observe_message(i + 1, observed_properties[i]));
}

void load_when_due(PlaybackState& playback, PlayerChannel& channel, const platform::Clock& clock) {
  // loaded_at makes this a single load per connection, though it is called on every drain; while a
  // resume offer stands the load is put off to a later call.
  if (!channel.idle_start || channel.loaded_at || playback.resume_offer || !channel.link) return;
  if (channel.start_at) channel.link->send(start_message(*channel.start_at));
  // The id ties the reply to this load. The counter is not reset on a reconnect: if the first load
  // used 1, the next uses 2, and a late reply to 1 is not taken for it.
  channel.load_request = channel.next_request_id++;
  channel.link->send(loadfile_message(channel.address, *channel.load_request));
  channel.loaded_at = clock.monotonic_now();
}

// A missing value or one of another type becomes absent, so a report without data clears the
// earlier figure.
std::optional<double> number_of(const JsonValue* value) { return value ? value->as_number() : std::nullopt; }
bool flag_of(const JsonValue* value) { return value && value->as_bool().value_or(false); }

void apply_property(PlaybackState& playback, PlayerFacts& facts, std::string_view name, const JsonValue* data) {
  if (name == "pause") facts.paused = flag_of(data);
  else if (name == "time-pos") facts.time_pos = number_of(data);
  else if (name == "duration") facts.duration = number_of(data);
  else if (name == "seekable") facts.seekable = flag_of(data);
  else if (name == "core-idle") facts.core_idle = flag_of(data);
  else if (name == "paused-for-cache") facts.paused_for_cache = flag_of(data);
  else if (name == "cache-buffering-state") facts.cache_percent = number_of(data);
  else if (name == "mute") {
    // Unlike flag_of, a report without a boolean leaves the mute as it was instead of switching it
    // off.
    if (data && data->as_bool()) playback.muted = *data->as_bool();
  } else if (name == "volume") {
    // Muting sends the level 0 too; the level kept for unmuting is ours.
    if (const auto level = number_of(data); level && !playback.muted)
      playback.volume = static_cast<std::uint32_t>(std::lround(std::clamp(*level, 0.0, 100.0)));
  }
}

}  // namespace

void apply_player_line(PlaybackState& playback, std::string_view line) {
  if (!playback.channel) return;
  PlayerChannel& channel = *playback.channel;
  PlayerFacts& facts = channel.facts;
  const std::optional<JsonValue> message = parse_json(line);
  if (!message || message->type != JsonValue::Type::Object) return;

  // A message with a numeric request_id is a reply and never goes on to the event handling below.
  // Only the reply to the pending load matters; load ids start at 1, so a reply carrying 0 matches
  // none.
  if (const JsonValue* id = message->find("request_id"); id && id->as_number()) {
    const JsonValue* error = message->find("error");
    const bool success = error && error->as_string() && *error->as_string() == "success";
    if (channel.load_request && *id->as_number() == static_cast<double>(*channel.load_request)) {
      channel.load_request.reset();
      // The first end reason is kept: a refusal does not replace what an end-file event has
      // already told.
      if (!success && !facts.end_reason) facts.end_reason = "error";
    }
    return;
  }

  const JsonValue* event = message->find("event");
  if (!event || !event->as_string()) return;
  const std::string& name = *event->as_string();
  if (name == "property-change") {
    const JsonValue* property = message->find("name");
    if (property && property->as_string()) apply_property(playback, facts, *property->as_string(), message->find("data"));
  } else if (name == "file-loaded") {
    facts.file_loaded = true;
  } else if (name == "playback-restart") {
    if (facts.file_loaded) facts.started = true;
  } else if (name == "end-file") {
    const JsonValue* reason = message->find("reason");
    const std::string why = reason && reason->as_string() ? *reason->as_string() : std::string("error");
    if (why != "redirect" && !facts.end_reason) facts.end_reason = why;
  }
}

void drain_player_channel(PlaybackState& playback, platform::Platform& platform) {
  if (!playback.channel || !platform.player_links) return;
  PlayerChannel& channel = *playback.channel;
  if (!channel.link) {
    if (channel.connected_once) return;  // broke while playing: the process tells the rest
    channel.link = platform.player_links->connect(platform::player_ipc_path(platform.environment));
    if (!channel.link) return;
    channel.connected_once = true;
    on_connected(playback, channel);
  }
  load_when_due(playback, channel, platform.clock);
  // The result is looked at only after the lines are applied, so what arrived just before the link
  // closed still counts.
  const bool open = channel.link->poll(channel.incoming);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = channel.incoming.find('\n', start);
    if (end == std::string::npos) break;
    apply_player_line(playback, std::string_view(channel.incoming).substr(start, end - start));
    // A line may have ended the session.
    if (!playback.channel) return;
    // With "A\nB\nC" waiting, A and B are applied, start ends at 4, and the erase below leaves "C"
    // for the next poll to complete.
    start = end + 1;
  }
  channel.incoming.erase(0, start);
  if (channel.incoming.size() > max_player_line) channel.incoming.clear();
  if (!open) {
    channel.link.reset();
    // Before the file loaded, the link may have reached a player that was
    // going away (a Windows pipe of the same name outlives its process for a
    // moment): connect again and load there.
    if (!channel.facts.file_loaded) {
      // Clearing these lets the next drain connect afresh and send the loadfile again. Once the
      // file has loaded, connected_once stays true and no new connection is made.
      channel.connected_once = false;
      channel.loaded_at.reset();
      channel.load_request.reset();
      channel.facts = PlayerFacts{};
    }
  }
}

bool send_over_link(PlaybackState& playback, std::string_view text) {
  if (!playback.channel || !playback.channel->link) return false;
  if (!playback.channel->link->send(text)) {
    // Dropping the link here makes later sends return false at once.
    playback.channel->link.reset();
    return false;
  }
  return true;
}

}  // namespace veld
