#include "app/poll_jobs.h"

#include "app/actions.h"
#include "app/app_state.h"
#include "library/playlist_actions.h"
#include "platform/memory.h"
#include "text/text.h"

#include <memory>
#include <numeric>
#include <utility>

namespace veld {
namespace {

// Takes the slot's message, if any. A closed channel yields a failure, so a
// busy flag can never stay set for ever.
template <typename Result>
std::optional<Result> take(std::optional<OneShotReceiver<Result>>& slot) {
  if (!slot) return std::nullopt;
  std::optional<Result> out;
  switch (slot->try_receive(out)) {
    case ReceiveStatus::Empty:
      return std::nullopt;
    case ReceiveStatus::Ready:
      break;
    case ReceiveStatus::Closed:
      out = Result(JobFailure{std::string(job_lost_message)});
      break;
  }
  slot.reset();
  return out;
}

void apply(AppState& state, PlaylistJobResult&& result) {
  if (auto* success = std::get_if<PlaylistJobSuccess>(&result)) {
    add_or_update_playlist(state, success->name, success->file_path, success->source_url);
    state.add_form.add_window_open = false;
  } else {
    std::string& message = std::get<JobFailure>(result).message;
    // With the dialog closed (a refresh from the bar, or an add whose dialog
    // was closed early) the message would be seen nowhere, and the status
    // line would keep saying that the list is being synchronised.
    if (!state.add_form.add_window_open) state.status_message = message;
    state.add_form.add_error = std::move(message);
  }
  state.add_form.playlist_job_busy = false;
}

// Freeing a guide of millions of programmes takes most of a second; a job
// does it so the window never stalls, then gives the pages back, so the next
// guide job does not build its guide beside them. A job that cannot start
// frees it as it goes.
class ReleaseGuide final : public platform::JobRunner::Job {
public:
  explicit ReleaseGuide(ProgrammeGuide guide) : guide_(std::move(guide)) {}
  void run(platform::Processes&) override {
    { ProgrammeGuide released = std::move(guide_); }
    platform::return_freed_memory();
  }

private:
  ProgrammeGuide guide_;
};

void release_off_thread(platform::JobRunner& jobs, ProgrammeGuide old) {
  if (old.empty()) return;
  jobs.start(std::make_unique<ReleaseGuide>(std::move(old)));
}

std::string loaded_status(const ProgrammeGuide& guide) {
  const std::size_t programmes =
      std::accumulate(guide.begin(), guide.end(), std::size_t{0},
                      [](std::size_t sum, const auto& channel) { return sum + channel.second.size(); });
  return text::fill("EPG ativo: {} programas carregados em {} canais.",
                    {std::to_string(programmes), std::to_string(guide.size())});
}

// Puts `guide` in use, from the cache file or a download alike.
void apply_guide(AppState& state, ProgrammeGuide&& guide) {
  release_off_thread(state.platform.jobs, std::exchange(state.guide, std::move(guide)));
  ++state.guide_generation;
  state.guide_correction_applied = 0;  // a new guide carries its times as written
  apply_guide_correction(state);
}

void apply(AppState& state, GuideJobResult&& result) {
  state.guide_job_busy = false;
  if (auto* guide = std::get_if<ProgrammeGuide>(&result)) {
    // A cached guide still on its way is older than this one.
    state.cached_guide_job.reset();
    state.guide_status = loaded_status(*guide);
    apply_guide(state, std::move(*guide));
  } else {
    state.guide_status = text::fill("Aviso EPG: {}", {std::get<JobFailure>(result).message});
  }
}

// The cached guide, shown while the download runs. Nothing comes when there
// is no cache file; the download's own result says what happened, and a
// warning about a failed download stays.
void apply_cached(AppState& state, GuideJobResult&& result) {
  auto* guide = std::get_if<ProgrammeGuide>(&result);
  if (!guide) return;
  if (state.guide_job_busy) state.guide_status = loaded_status(*guide);
  apply_guide(state, std::move(*guide));
}

}  // namespace

void poll_playlist_load(AppState& state) {
  if (auto result = take(state.playlist_load_job)) apply_playlist_load(state, std::move(*result));
}

void poll_jobs(AppState& state) {
  poll_playlist_load(state);
  if (auto result = take(state.playlist_job)) apply(state, std::move(*result));
  // The cached guide first: when both have come, the download's replaces it.
  if (auto result = take(state.cached_guide_job)) apply_cached(state, std::move(*result));
  if (auto result = take(state.guide_job)) apply(state, std::move(*result));
  if (auto result = take(state.file_dialog_job)) apply_chosen_file(state, std::move(*result));
}

}  // namespace veld
