// What the damage tracker reports between frames drawn by the real toolkit:
// nothing for a repeated frame, the few pixels of a moving mark, the whole
// window when it changed size or a window came or went.
#include "ui/damage.h"

#include <gtest/gtest.h>

#include <functional>

namespace veld::ui {
namespace {

class Frames {
public:
  Frames() : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~Frames() { ImGui::DestroyContext(context_); }

  // One frame of a window with a label and a small mark at `mark_x`.
  ImDrawData& draw(float mark_x, bool second_window = false) {
    ImGui::GetIO().DeltaTime = 1.0f / 30.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("janela");
    ImGui::TextUnformatted("Carregando…");
    const ImVec2 origin = ImGui::GetWindowPos();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(origin.x + mark_x, origin.y + 100),
                                              ImVec2(origin.x + mark_x + 8, origin.y + 108), IM_COL32_WHITE);
    ImGui::End();
    if (second_window) {
      ImGui::SetNextWindowPos(ImVec2(500, 10));
      ImGui::Begin("outra");
      ImGui::TextUnformatted("olá");
      ImGui::End();
    }
    ImGui::Render();
    return *ImGui::GetDrawData();
  }

private:
  ImGuiContext* context_;
};

TEST(DamageTracker, ReportsWhatChangedBetweenFrames) {
  Frames frames;
  DamageTracker tracker;
  for (int i = 0; i < 3; ++i) frames.draw(50);  // windows settle their size

  EXPECT_TRUE(tracker.compare(frames.draw(50)).everything) << "the first frame is all new";
  const DamageTracker::Damage same = tracker.compare(frames.draw(50));
  EXPECT_FALSE(same.everything);
  EXPECT_FALSE(same.area) << "a repeated frame changes nothing";

  // The mark moves from x 60..68 to 80..88 (window at 10): both places, a
  // pixel around, nothing else.
  const DamageTracker::Damage moved = tracker.compare(frames.draw(70));
  ASSERT_FALSE(moved.everything);
  ASSERT_TRUE(moved.area);
  EXPECT_EQ(*moved.area, (DamageRect{59, 109, 89, 119}));

  // A window that appears repaints what its list covers, not a pixel less
  // (the toolkit draws a new window from its second frame).
  frames.draw(70, true);
  const DamageTracker::Damage appeared = tracker.compare(frames.draw(70, true));
  ASSERT_TRUE(appeared.everything || appeared.area);
  if (appeared.area) {
    EXPECT_LE(appeared.area->x0, 500.0f);
  }

  // A new size, or forgetting, starts again.
  ImGui::GetIO().DisplaySize = ImVec2(640, 480);
  EXPECT_TRUE(tracker.compare(frames.draw(70, true)).everything);
  tracker.forget();
  EXPECT_TRUE(tracker.compare(frames.draw(70, true)).everything);
}

TEST(DamageTracker, ClippingKeepsEveryCommandInsideTheArea) {
  Frames frames;
  ImDrawData& frame = frames.draw(50);
  const DamageRect area{20, 30, 120, 90};
  clip_frame_to(frame, area);
  for (int l = 0; l < frame.CmdListsCount; ++l)
    for (const ImDrawCmd& cmd : frame.CmdLists[l]->CmdBuffer) {
      EXPECT_GE(cmd.ClipRect.x, area.x0);
      EXPECT_GE(cmd.ClipRect.y, area.y0);
      EXPECT_LE(cmd.ClipRect.z, area.x1);
      EXPECT_LE(cmd.ClipRect.w, area.y1);
    }
}

}  // namespace
}  // namespace veld::ui
