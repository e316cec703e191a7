// The status line of the bottom panel: the status message, then what is on
// the air on the channel being played.
#include "guide/guide_views.h"

#include "guide/lookup.h"
#include "text/text.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include <imgui.h>

namespace veld {
namespace {

constexpr float status_text_size = 12.0f;
constexpr float separator_spacing = 6.0f;

}  // namespace

// Reads the clock on each call that finds a channel, unlike on_air_lookup, so the programme shown
// moves on as time passes. The status message stands alone when nothing is playing or the guide
// lacks the channel.
void show_status_line(std::string_view status, const ProgrammeGuide& guide, const CatalogItem* playing,
                      const platform::Clock& clock) {
  ui::text_item(status, ui::text_secondary, {.size = status_text_size});

  if (playing == nullptr) return;
  const CatalogItem& item = *playing;
  const std::vector<Programme>* programmes = find_channel_programmes(guide, item);
  if (programmes == nullptr) return;
  const Programme* now = current_programme(*programmes, guide_clock_now(clock));
  if (now == nullptr) return;

  ui::vertical_separator(separator_spacing);
  // A label can be "--:--": a start of 09:00 without a stop reads (09:00---:--).
  ui::text_item(text::fill("▶ {} • 🕒 Agora: {} ({}-{})", {ui::display_text(item.name), ui::display_text(now->title),
                                                          now->start_label, now->stop_label}),
                ui::status_guide_green, {.size = status_text_size});
  // ImGui answers for the last item submitted, so this must directly follow the programme text; an
  // item drawn between them would take over the tooltip.
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ui::text_item(now->desc, ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::EndTooltip();
  }
}

}  // namespace veld
