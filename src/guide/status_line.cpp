// The status line of the bottom panel: the status message, then what is on
// the air on the channel being played.
#include "app/app_state.h"
#include "app/views.h"
#include "guide/guide_text.h"
#include "guide/lookup.h"
#include "text/text.h"

namespace veld {

using guide_view::rgb;
using guide_view::sized_text;

namespace {

constexpr float status_text_size = 12.0f;
constexpr float separator_spacing = 6.0f;

}  // namespace

void show_status_line(AppState& state) {
  sized_text(state.status_message, status_text_size, rgb(160, 160, 160));

  if (!state.playing_item || *state.playing_item >= state.items.size()) return;
  const CatalogItem& item = state.items[*state.playing_item];
  const std::vector<Programme>* programmes = find_channel_programmes(state.guide, item);
  if (programmes == nullptr) return;
  const Programme* now = current_programme(*programmes, guide_clock_now(state.platform.clock));
  if (now == nullptr) return;

  ImGui::SameLine(0.0f, separator_spacing);
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine(0.0f, separator_spacing);
  sized_text(text::fill("▶ {} • 🕒 Agora: {} ({}-{})", {item.name, now->title, now->start_label, now->stop_label}),
             status_text_size, rgb(160, 220, 180));
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(now->desc.data(), now->desc.data() + now->desc.size());
    guide_view::announce_last_text(now->desc);
    ImGui::EndTooltip();
  }
}

}  // namespace veld
