// An ImGui context without a window for the shell's tests: the real fonts and themes,
// a recording stand-in for the window, and frames driven by hand.
#pragma once

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/fonts.h"
#include "ui/gui.h"
#include "ui/theme.h"

namespace norvane::test {

class RecordingPlatform : public GuiPlatform {
 public:
  ImTextureID create_texture(int w, int h, const std::uint8_t*) override {
    ++textures;
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(textures));
  }
  void free_texture(ImTextureID) override { ++freed; }
  InnerSizeRange inner_size_range() override { return {ImVec2(640, 420), ImVec2(1920, 1080)}; }
  void set_inner_size(float, float) override {}
  void set_full_screen(bool) override {}
  void set_title_bar_dark(bool) override {}

  int textures = 0, freed = 0;
};

class HeadlessGui {
 public:
  HeadlessGui() : ctx_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.DeltaTime = 1.0f / 60.0f;
    gui = std::make_unique<Gui>(&platform, [] {});
    install_fonts(*gui);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    apply_theme_styles(*gui, false);
    apply_theme_styles(*gui, true);
    gui->set_dark(false);
  }
  ~HeadlessGui() {
    gui.reset();
    ImGui::DestroyContext(ctx_);
  }

  // One frame with `body` inside a full-size window; the pointer at `mouse`, the
  // primary button as `down`.
  template <class F>
  void frame(F&& body, ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
  }

  RecordingPlatform platform;
  std::unique_ptr<Gui> gui;

 private:
  ImGuiContext* ctx_;
};

}  // namespace norvane::test
