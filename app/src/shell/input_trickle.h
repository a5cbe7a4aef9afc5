// The window's input events, handed to the frames so that the GUI toolkit sees each of
// them. ImGui 1.86 keeps the state of keys and mouse buttons, not a queue of their
// events: a key pressed and released between two frames, or pressed twice, reaches it as
// nothing, and a Backspace that comes after typed characters in one frame is applied
// before them. So each frame takes the queued events in order only as far as each key
// and button changes once, and keys, characters and clicks keep their order across
// frames; the rest waits for the next frame.
#pragma once

#include <SDL.h>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace norvane {

class InputTrickle {
 public:
  // Queues an event the window received.
  void push(const SDL_Event& event) { queue_.push_back(event); }

  // What the frame just drawn left of the text fields.
  struct Focus {
    bool requested = false;    // a field was asked to take the focus: it does in the next frame
    bool field_ready = false;  // a text field is active, and was drawn in the frame
    std::uint32_t field = 0;   // which one (the toolkit's id), when one is ready
    // A field opens once another thread answers (an editor waiting for its page's
    // text): no typing is taken until a frame no longer says so, however long.
    bool field_awaited = false;
  };

  // The events of the frame about to start, oldest first. An event waits for a later
  // frame, with every event after it, when in this frame already
  //  - its key, or its mouse button, changed (a press, a release or a repeat);
  //  - for a key press or a mouse button: characters came, or a mouse button changed, or
  //    (for a button) a key went down;
  //  - for characters: a key other than the one that typed them went down (Shift, Ctrl,
  //    Alt and the system key do not count), or a mouse button changed;
  //  - for a key press or characters: Tab, Enter or Esc, or a key with Ctrl or Alt,
  //    went down (the keys after it may belong to another field);
  //  - for a pointer move: a mouse button changed (the press lands where it was made);
  //  - for a mouse button release: the pointer moved with a button down (the move is
  //    seen as a drag, however quick);
  //  - for a modifier (Shift, Ctrl, Alt, the system key) going down or up: a key other
  //    than a modifier went down (not typing characters in a burst, below), or a mouse
  //    button changed. The toolkit reads the modifiers as the frame leaves them, so a key
  //    or a click reaches it with the modifiers that were down when it was pressed: Ctrl+A
  //    typed faster than a frame, often with Ctrl released before the A, is still Ctrl+A.
  // A frame takes no key presses and characters at all (typing) when
  //  - the frame before took such a key or a mouse button press, or a field is about to
  //    take the focus: a field the focus moves to takes keys only from the frame after
  //    the one it became active in (at most two frames in a row hold the typing so);
  //  - after Tab, no text field other than the one Tab was pressed in is ready yet (a
  //    field that opens when the one before is written; the one left may still be drawn
  //    for a frame or two), for a second at most;
  //  - a field is awaited (Focus::field_awaited), for as long as it is.
  // While a text field is ready and nothing holds the typing, a burst of typing comes
  // whole: a key press followed at once by its characters (no Ctrl, Alt or system key
  // held; a repeated press too), the release of such a key, and Shift, go in the frame
  // however often their keys changed in it, until a key the field reads (Backspace, the
  // arrows, Enter, Tab, a command) or a mouse button comes; that one waits as above. The
  // field reads only the characters of such keys, never their presses, and keeps their
  // order. (Keys typed fast often come as repeats: a letter typed again before its
  // release reached the window.)
  // Otherwise a repeated key press is taken as a release, and a press in the next frame.
  // A mouse button press also waits, with every event after it, when the frame before
  // took input that acts (a click, a key other than a modifier going down, characters,
  // the wheel, a dropped file): the toolkit finds the window under the pointer among the
  // windows the frame before drew, and what such input changed (a card closed, the home
  // screen back, a menu opened) is drawn only in the frame after the one that took it.
  // So a press is judged against what its frame shows, however close it came after the
  // click or key before it. The frame it waits in takes the events queued before it.
  // Otherwise the first queued event never waits.
  std::vector<SDL_Event> take_frame(const Focus& focus, std::chrono::steady_clock::time_point now);

  // Events are waiting for a later frame.
  bool pending() const { return !queue_.empty(); }
  // The first event waiting is typing (a key press, characters), which a frame whose
  // field is awaited does not take: with such a field the window may rest until another
  // event comes or it is woken.
  bool typing_first() const {
    return !queue_.empty() && (queue_.front().type == SDL_KEYDOWN || queue_.front().type == SDL_TEXTINPUT);
  }

  // The mouse buttons down (SDL_BUTTON masks) and the modifiers held (SDL_Keymod) after
  // the events taken so far.
  std::uint32_t buttons() const { return buttons_; }
  std::uint16_t mods() const { return mods_; }
  // Takes the modifiers from the system, for when they changed without a key event
  // (the window got the focus back).
  void set_mods(std::uint16_t mods) { mods_ = mods; }

 private:
  // The events of the frame; `hold_press`: a mouse button press waits.
  std::vector<SDL_Event> take(const Focus& focus, std::chrono::steady_clock::time_point now, bool hold_press);

  std::deque<SDL_Event> queue_;
  std::uint32_t buttons_ = 0;
  std::uint16_t mods_ = 0;
  bool hold_next_ = false;  // the next frame takes no typing
  bool acted_ = false;      // the frame before took input that acts: a press waits
  int held_in_row_ = 0;     // frames in a row that held the typing for a focus change
  // After Tab: the typing waits for a text field until then.
  std::optional<std::chrono::steady_clock::time_point> await_field_until_;
  std::uint32_t tab_field_ = 0;  // the field Tab was pressed in (0: none)
  // The keys down that went down only to type characters: their releases, and presses
  // of them again, may come in one frame with other typing.
  std::bitset<SDL_NUM_SCANCODES> typed_down_;
};

}  // namespace norvane
