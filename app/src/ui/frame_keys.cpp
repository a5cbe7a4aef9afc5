#include "ui/frame_keys.h"

#include <SDL.h>

#include <algorithm>

#include <imgui.h>

namespace norvane {

namespace {

bool matches(const KeyPress& p, const KeyBinding& b) {
  return p.key == b.key && p.ctrl == b.ctrl && (!b.shift || p.shift) && (!b.alt || p.alt);
}

struct FrameKeysSlot {
  ImGuiContext* context = nullptr;
  int frame = -1;
  FrameKeys keys;
};

}  // namespace

bool FrameKeys::take(const KeyBinding& binding) {
  auto it = std::remove_if(presses_.begin(), presses_.end(), [&](const KeyPress& p) { return matches(p, binding); });
  bool any = it != presses_.end();
  presses_.erase(it, presses_.end());
  return any;
}

bool FrameKeys::take_any(int key) {
  auto it = std::remove_if(presses_.begin(), presses_.end(), [&](const KeyPress& p) { return p.key == key; });
  bool any = it != presses_.end();
  presses_.erase(it, presses_.end());
  return any;
}

bool FrameKeys::space_pressed() const {
  return std::any_of(presses_.begin(), presses_.end(),
                     [](const KeyPress& p) { return p.key == SDL_SCANCODE_SPACE && !p.ctrl && !p.shift && !p.alt; });
}

int logical_key(int keycode, int scancode) {
  if (keycode >= 'a' && keycode <= 'z') return SDL_SCANCODE_A + (keycode - 'a');
  if (keycode >= '1' && keycode <= '9') return SDL_SCANCODE_1 + (keycode - '1');
  if (keycode == '0') return SDL_SCANCODE_0;
  if (keycode == SDLK_PLUS) return SDL_SCANCODE_KP_PLUS;  // the one Plus key, wherever it sits
  if (keycode == SDLK_EQUALS) return SDL_SCANCODE_EQUALS;
  if (keycode == SDLK_MINUS) return SDL_SCANCODE_MINUS;
  // The digit row stands for its digits where the layout puts other signs on it.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) return scancode;
  // Keys that are no character (arrows, F keys, the keypad, Esc, Enter, Tab, Space,
  // Backspace, Delete) are the same on every layout.
  const bool character = (keycode & SDLK_SCANCODE_MASK) == 0 && keycode > ' ' && keycode != SDLK_DELETE;
  return character ? SDL_SCANCODE_UNKNOWN : scancode;
}

FrameKeys& frame_keys() {
  static FrameKeysSlot slot;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  int frame = ImGui::GetFrameCount();
  if (slot.context != ctx || slot.frame != frame) {
    slot.context = ctx;
    slot.frame = frame;
    // The window's key-downs in the order they came (the system's own repeats among
    // them); a context without a window (tests) has only ImGui's key state.
    std::vector<KeyPress> presses;
    Gui* gui = Gui::current();
    if (gui && gui->input().keys_recorded) {
      presses = gui->input().key_downs;
    } else {
      const ImGuiIO& io = ImGui::GetIO();
      for (int key = 0; key < 512; ++key) {
        if (ImGui::IsKeyPressed(key, false)) presses.push_back(KeyPress{key, io.KeyCtrl, io.KeyShift, io.KeyAlt});
      }
    }
    slot.keys = FrameKeys(std::move(presses));
  }
  return slot.keys;
}

}  // namespace norvane
