// The status line of the bottom panel: the status message, then what is on
// the air on the channel being played.
#include "guide/guide_views.h"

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

void show_status_line(std::string_view status, const ProgrammeGuide& guide, const CatalogItem* playing,
                      const platform::Clock& clock) {
  sized_text(status, status_text_size, rgb(160, 160, 160));

  if (playing == nullptr) return;
  const CatalogItem& item = *playing;
  const std::vector<Programme>* programmes = find_channel_programmes(guide, item);
  if (programmes == nullptr) return;
  const Programme* now = current_programme(*programmes, guide_clock_now(clock));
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
