// The keyboard commands. ImGui 1.86 cannot take a key press out of the frame's input,
// so the frame's presses are copied once into a list of our own: a command takes the
// presses it acts on from that list, and the windows drawn later ask the same list, so
// one press never acts twice.
#pragma once

#include <vector>

#include "ui/gui.h"

namespace norvane {

// One key-down of the frame with the modifiers held, as the window records it. Keys
// are named by the SDL scancode of their meaning on a US layout (logical_key), so
// Ctrl+Z is the key that types "z".
using KeyPress = FrameInput::KeyDown;

// A key with modifiers. Ctrl must match exactly; Alt and Shift when named must be held,
// when not named may be held or not.
struct KeyBinding {
  int key = 0;
  bool ctrl = false, shift = false, alt = false;
};

class FrameKeys {
 public:
  explicit FrameKeys(std::vector<KeyPress> presses = {}) : presses_(std::move(presses)) {}
  // Removes every press the binding matches; true when there was one.
  bool take(const KeyBinding& binding);
  // Removes every press of the key whatever the modifiers; true when there was one.
  bool take_any(int key);
  // A press of Space with no modifier held (left in the list).
  bool space_pressed() const;
  const std::vector<KeyPress>& presses() const { return presses_; }

 private:
  std::vector<KeyPress> presses_;
};

// The key a key-down stands for, from its SDL keycode (what the layout types) and
// scancode (where it sits): letters, digits, Plus, Equals and Minus by what they type,
// the digit row by position where the layout types other signs there, and keys that
// type nothing by position. Other characters are no key of ours (SDL_SCANCODE_UNKNOWN).
int logical_key(int keycode, int scancode);

// The current frame's list, read from ImGui's input the first time it is asked for in
// a frame.
FrameKeys& frame_keys();

}  // namespace norvane
