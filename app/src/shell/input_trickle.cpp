#include "shell/input_trickle.h"

#include <algorithm>
#include <bitset>

namespace norvane {

namespace {

bool is_modifier(SDL_Scancode key) { return key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI; }
bool is_shift(SDL_Scancode key) { return key == SDL_SCANCODE_LSHIFT || key == SDL_SCANCODE_RSHIFT; }

// Keys after which the keys go elsewhere: Tab, Enter and Esc move or end the typing, and
// a key with Ctrl or Alt is a command that may open a field.
bool moves_focus(const SDL_KeyboardEvent& key) {
  switch (key.keysym.scancode) {
    case SDL_SCANCODE_TAB:
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_ESCAPE: return true;
    default: return !is_modifier(key.keysym.scancode) && (key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
  }
}

// Input whose outcome may change the windows drawn: clicks, keys other than modifiers
// going down, characters, the wheel and dropped files. A key's release and a pointer
// move change nothing the toolkit finds the hovered window by.
bool acts(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEWHEEL:
    case SDL_DROPFILE: return true;
    case SDL_KEYDOWN: return !is_modifier(e.key.keysym.scancode);
    default: return false;
  }
}

// The most frames in a row that hold the typing for a focus change.
constexpr int kMostHeldFrames = 2;

// How long the typing after Tab waits at most for a text field.
constexpr std::chrono::seconds kFieldWait{1};

}  // namespace

std::vector<SDL_Event> InputTrickle::take_frame(const Focus& focus, std::chrono::steady_clock::time_point now) {
  std::vector<SDL_Event> out = take(focus, now, acted_);
  acted_ = std::any_of(out.begin(), out.end(), acts);
  return out;
}

std::vector<SDL_Event> InputTrickle::take(const Focus& focus, std::chrono::steady_clock::time_point now,
                                          bool hold_press) {
  const bool focus_moves = (hold_next_ || focus.requested) && held_in_row_ < kMostHeldFrames;
  held_in_row_ = focus_moves ? held_in_row_ + 1 : 0;
  hold_next_ = false;
  const bool other_field_ready = focus.field_ready && focus.field != tab_field_;
  if (await_field_until_ && (other_field_ready || now >= *await_field_until_)) await_field_until_.reset();
  const bool hold_typing = focus_moves || await_field_until_.has_value() || focus.field_awaited;
  // A text field has the keys and nothing holds the typing: the keys that only type
  // characters may come many to a frame.
  const bool burst = focus.field_ready && !hold_typing;

  std::vector<SDL_Event> out;
  std::bitset<SDL_NUM_SCANCODES> keys_changed;
  std::uint32_t buttons_changed = 0;
  bool text = false;
  bool focus_moved = false;
  // A key other than a modifier went down in this frame: the one whose characters may
  // follow right after it, and any before that.
  bool typing_key_down = false;
  bool earlier_key_down = false;
  // In a burst: the keys that went down or up in this frame only to type their
  // characters.
  std::bitset<SDL_NUM_SCANCODES> text_keys;
  // A key other than a modifier went down in this frame that is not such a key: the
  // field reads it (Backspace, the arrows, Enter, a command).
  bool command_key_down = false;
  // The frame's modifiers are those such a key, or a mouse button, changed with: the
  // toolkit reads them as the frame leaves them, not with each key.
  bool mods_fixed = false;
  // The pointer moved with a button down in this frame: a release waits for the next
  // frame, so that the toolkit sees the move as a drag (a drag shorter than a frame,
  // on a busy machine, would otherwise be a click).
  bool dragged = false;
  while (!queue_.empty()) {
    const SDL_Event& e = queue_.front();
    bool typing = false;  // the event leaves typing_key_down standing
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const SDL_Scancode key = e.key.keysym.scancode;
        const bool known = key >= 0 && key < SDL_NUM_SCANCODES;
        if (burst && known && !focus_moved && !buttons_changed && !command_key_down) {
          // A key that types characters (they follow it at once; no Ctrl, Alt or system
          // key held), its release, and Shift around it change nothing the field reads
          // from the keys: they go with the characters, however many in the frame.
          // A repeated press counts too: the system repeats a held key, and a key typed
          // again before its release reached the window comes as a repeat.
          const bool types = e.type == SDL_KEYDOWN && !is_modifier(key) &&
                             (e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0 && queue_.size() > 1 &&
                             queue_[1].type == SDL_TEXTINPUT && (!keys_changed.test(key) || text_keys.test(key));
          const bool released = e.type == SDL_KEYUP && (text_keys.test(key) || typed_down_.test(key));
          if (types || released || is_shift(key)) {
            keys_changed.set(key);
            mods_ = static_cast<std::uint16_t>(e.key.keysym.mod);
            if (types || released) text_keys.set(key);
            typed_down_.set(key, types);
            typing_key_down = types;
            out.push_back(e);
            queue_.pop_front();
            continue;
          }
        }
        if (known && keys_changed.test(key)) return out;
        if (is_modifier(key) && mods_fixed) return out;
        if (e.type == SDL_KEYDOWN && (hold_typing || focus_moved || text || buttons_changed)) return out;
        if (e.type == SDL_KEYDOWN && e.key.repeat) {
          // A repeat (the system's, or a release and a press at one instant taken for
          // one) is a release now and a press in the next frame: the toolkit counts a
          // press only when the key goes down.
          SDL_Event release = e;
          release.type = SDL_KEYUP;
          release.key.state = SDL_RELEASED;
          release.key.repeat = 0;
          queue_.front().key.repeat = 0;
          if (known) keys_changed.set(key);
          out.push_back(release);
          continue;
        }
        if (known) keys_changed.set(key), typed_down_.reset(key);
        mods_ = static_cast<std::uint16_t>(e.key.keysym.mod);
        if (e.type == SDL_KEYDOWN && !is_modifier(key)) {
          command_key_down = mods_fixed = true;
          earlier_key_down = earlier_key_down || typing_key_down;
          typing_key_down = typing = true;
          if (moves_focus(e.key)) focus_moved = hold_next_ = true;
          if (key == SDL_SCANCODE_TAB) {
            await_field_until_ = now + kFieldWait;
            tab_field_ = focus.field_ready ? focus.field : 0;
          }
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (hold_typing || focus_moved || earlier_key_down || buttons_changed) return out;
        text = true;
        typing = typing_key_down;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const std::uint32_t mask = e.button.button >= 1 && e.button.button <= 32 ? SDL_BUTTON(e.button.button) : 0;
        if ((buttons_changed & mask) || text || typing_key_down || earlier_key_down) return out;
        if (e.type == SDL_MOUSEBUTTONDOWN && hold_press) return out;
        if (e.type == SDL_MOUSEBUTTONUP && dragged) return out;
        buttons_changed |= mask;
        mods_fixed = true;
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          buttons_ |= mask;
          hold_next_ = true;
        } else {
          buttons_ &= ~mask;
        }
        break;
      }
      case SDL_MOUSEMOTION:
        if (buttons_changed) return out;
        if (buttons_ != 0) dragged = true;
        break;
      default: break;
    }
    if (!typing) {
      earlier_key_down = earlier_key_down || typing_key_down;
      typing_key_down = false;
    }
    out.push_back(e);
    queue_.pop_front();
  }
  return out;
}

}  // namespace norvane
