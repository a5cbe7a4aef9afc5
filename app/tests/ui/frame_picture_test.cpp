#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include <imgui.h>

#include "headless_gui.h"
#include "ui/frame_picture.h"

namespace norvane {
namespace {

using test::HeadlessGui;

constexpr float kPaper[4] = {1, 1, 1, 1};

// The picture of one frame drawing `body`, drawn twice over first so that ImGui's
// windows have settled.
std::uint64_t picture_of(HeadlessGui& h, const std::function<void()>& body, int width = 1280, int height = 800,
                         const float (&clear)[4] = kPaper, std::uint64_t textures = 3) {
  for (int i = 0; i < 2; ++i) h.frame(body);
  h.frame(body);
  return frame_picture(*ImGui::GetDrawData(), width, height, clear, textures);
}

// A frame that draws what the frame before drew is the same picture; anything that
// changes what is drawn (a word, a place, a colour, a texture, the window's size, the
// colour behind, a texture made anew under an old name) is another.
TEST(FramePicture, TheSameDrawingIsTheSamePictureAndAnyChangeIsAnother) {
  HeadlessGui h;
  const auto text = [](const char* words) { return [words] { ImGui::TextUnformatted(words); }; };
  const auto image = [](std::uintptr_t texture, float x) {
    return [texture, x] {
      ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(texture), ImVec2(x, 10), ImVec2(x + 50, 60));
    };
  };
  const std::uint64_t base = picture_of(h, text("3 of 120…"));
  EXPECT_EQ(picture_of(h, text("3 of 120…")), base);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  const std::uint64_t others[] = {
      picture_of(h, text("3 of 121…")),
      picture_of(h,
                 [] {
                   ImGui::SetCursorPos(ImVec2(20, 40));
                   ImGui::TextUnformatted("3 of 120…");
                 }),
      picture_of(h,
                 [] {
                   ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(200, 0, 0, 255));
                   ImGui::TextUnformatted("3 of 120…");
                   ImGui::PopStyleColor();
                 }),
      picture_of(h, text("3 of 120…"), 1280, 801),
      picture_of(h, text("3 of 120…"), 1280, 800, grey),
      picture_of(h, text("3 of 120…"), 1280, 800, kPaper, 4),
  };
  for (std::uint64_t other : others) EXPECT_NE(other, base);

  const std::uint64_t page = picture_of(h, image(7, 10));
  EXPECT_EQ(picture_of(h, image(7, 10)), page);
  EXPECT_NE(picture_of(h, image(8, 10)), page);
  EXPECT_NE(picture_of(h, image(7, 11)), page);
}

}  // namespace
}  // namespace norvane
