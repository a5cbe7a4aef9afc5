#include "shell/input_trickle.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "headless_gui.h"

namespace norvane {
namespace {

// Events written as words: "a+" and "a-" a key pressed and released (a letter, "bs" for
// Backspace, "tab", "ret", "shift", "ctrl"; "^a+" with Ctrl held, "~a+" with Shift held,
// "a*" a repeated press), "'a" the characters a, "L+" and "L-" the left mouse button,
// "R+" the right one, "m" a pointer move, "w" another window event.
SDL_Event event(const std::string& word) {
  SDL_Event e{};
  if (word[0] == '\'') {
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", word.c_str() + 1);
    return e;
  }
  if (word == "m") {
    e.type = SDL_MOUSEMOTION;
    return e;
  }
  if (word == "w") {
    e.type = SDL_WINDOWEVENT;
    return e;
  }
  const bool down = word.back() == '+' || word.back() == '*';
  if (word[0] == 'L' || word[0] == 'R') {
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = word[0] == 'L' ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
    return e;
  }
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.repeat = word.back() == '*';
  std::string name = word.substr(0, word.size() - 1);
  if (name[0] == '^') {
    e.key.keysym.mod = KMOD_LCTRL;
    name.erase(0, 1);
  } else if (name[0] == '~') {
    e.key.keysym.mod = KMOD_LSHIFT;
    name.erase(0, 1);
  }
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  if (name == "bs")
    key = SDL_SCANCODE_BACKSPACE;
  else if (name == "tab")
    key = SDL_SCANCODE_TAB;
  else if (name == "ret")
    key = SDL_SCANCODE_RETURN;
  else if (name == "shift")
    key = SDL_SCANCODE_LSHIFT;
  else if (name == "ctrl")
    key = SDL_SCANCODE_LCTRL;
  else
    key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (name[0] - 'a'));
  e.key.keysym.scancode = key;
  return e;
}

std::string word(const SDL_Event& e) {
  switch (e.type) {
    case SDL_TEXTINPUT: return std::string("'") + e.text.text;
    case SDL_MOUSEMOTION: return "m";
    case SDL_WINDOWEVENT: return "w";
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return std::string(e.button.button == SDL_BUTTON_LEFT ? "L" : "R") + (e.type == SDL_MOUSEBUTTONDOWN ? "+" : "-");
    default: break;
  }
  std::string name;
  switch (e.key.keysym.scancode) {
    case SDL_SCANCODE_BACKSPACE: name = "bs"; break;
    case SDL_SCANCODE_TAB: name = "tab"; break;
    case SDL_SCANCODE_RETURN: name = "ret"; break;
    case SDL_SCANCODE_LSHIFT: name = "shift"; break;
    case SDL_SCANCODE_LCTRL: name = "ctrl"; break;
    default: name = std::string(1, static_cast<char>('a' + (e.key.keysym.scancode - SDL_SCANCODE_A)));
  }
  const char* mods = (e.key.keysym.mod & KMOD_CTRL) ? "^" : (e.key.keysym.mod & KMOD_SHIFT) ? "~" : "";
  return mods + name + (e.type == SDL_KEYDOWN ? "+" : "-");
}

const auto kStart = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
const InputTrickle::Focus kReady{false, true};

// The frames the events are taken in (a text field ready all along, the one Tab moves to
// at once; or, with `field` false, no text field at all), each frame's words ("()" for
// none), frames apart by " | ". A "|" among the events: those after it arrive only after
// the next frame was taken.
std::string frames(const std::string& events, bool field = true) {
  InputTrickle trickle;
  std::istringstream in(events);
  std::vector<std::vector<std::string>> arrivals(1);
  for (std::string w; in >> w;) {
    if (w == "|")
      arrivals.emplace_back();
    else
      arrivals.back().push_back(w);
  }
  std::string out;
  for (std::size_t n = 0; (trickle.pending() || n < arrivals.size()) && n < 100; ++n) {
    if (n < arrivals.size())
      for (const std::string& w : arrivals[n]) trickle.push(event(w));
    std::string frame;
    const InputTrickle::Focus ready{false, field, field ? static_cast<std::uint32_t>(n + 1) : 0u};
    for (const SDL_Event& e : trickle.take_frame(ready, kStart)) frame += (frame.empty() ? "" : " ") + word(e);
    out += (out.empty() ? "" : " | ") + (frame.empty() ? "()" : frame);
  }
  return out;
}

TEST(InputTrickle, EachKeyAndButtonChangesOnceAFrameAndOrderHolds) {
  struct Case {
    const char* what;
    const char* events;
    const char* frames;
  };
  const Case cases[] = {
      {"a press and its release", "bs+ bs-", "bs+ | bs-"},
      {"a key's repeats are releases and presses", "bs+ bs* bs* bs-", "bs+ | bs- | bs+ | bs- | bs+ | bs-"},
      {"a held character key's repeats type in the burst", "a+ 'a a* 'a a* 'a a-", "a+ 'a a+ 'a a+ 'a a-"},
      {"a letter typed again before its release came goes with the burst", "i+ 'i v+ 'v v- i* 'i i- d+ 'd d-",
       "i+ 'i v+ 'v v- i+ 'i i- d+ 'd d-"},
      {"a burst of typing reaches the field in one frame, the same key twice too", "a+ 'a a- b+ 'b b- a+ 'a a-",
       "a+ 'a a- b+ 'b b- a+ 'a a-"},
      {"Shift around shifted letters goes with them", "shift+ m+ 'M m- shift- a+ 'a a- shift+ n+ 'N n- shift-",
       "shift+ m+ 'M m- shift- a+ 'a a- shift+ n+ 'N n- shift-"},
      {"Backspace after characters waits for the next frame", "'x 'y bs+ bs- 'z", "'x 'y | bs+ | bs- 'z"},
      {"Backspace and Enter amid a burst keep their frames and places",
       "a+ 'a a- b+ 'b b- bs+ bs- c+ 'c c- d+ 'd d- ret+ ret- e+ 'e e-",
       "a+ 'a a- b+ 'b b- | bs+ | bs- c+ 'c c- d+ 'd d- | ret+ | ret- | e+ 'e e-"},
      {"a typed key's release in a later frame, and its next press, go with the burst", "a+ 'a | a- a+ 'a a- b+ 'b b-",
       "a+ 'a | a- a+ 'a a- b+ 'b b-"},
      {"a key held while others type stops the burst", "bs+ a+ 'a a- bs-", "bs+ a+ | 'a a- bs-"},
      {"a command amid a burst waits, and so does what follows it", "a+ 'a a- ctrl+ ^z+ ^z- ctrl- b+ 'b b-",
       "a+ 'a a- | ctrl+ ^z+ | ^z- ctrl- | b+ 'b b-"},
      {"the frame after Tab or Enter takes no key presses or characters", "tab+ tab- a+ 'a ret+ b+ 'b",
       "tab+ | tab- | a+ 'a | ret+ | () | b+ 'b"},
      {"a Backspace after Tab never reaches the field Tab left", "'x tab+ tab- bs+ bs-",
       "'x | tab+ | tab- | bs+ | bs-"},
      {"so does the frame after a command key", "ctrl+ ^f+ ^f- ctrl- t+ 't", "ctrl+ ^f+ | ^f- ctrl- | t+ 't"},
      {"a click, then a key: the key waits for the click's frame to pass", "L+ L- a+ 'a", "L+ | L- | a+ 'a"},
      {"characters, then a click: the click waits until a frame has drawn them", "'x L+ L-", "'x | () | L+ | L-"},
      {"two buttons change in one frame", "L+ R+ L- R-", "L+ R+ | L- R-"},
      {"a move after a press waits; one before it does not", "m L+ m m L-", "m L+ | m m | L-"},
      {"a release after a move with the button down waits: a quick drag stays one", "L+ m L- m L+ L-",
       "L+ | m | L- | m | L+ | L-"},
      {"other events keep their place in the queue", "w a+ w a- w", "w a+ w | a- w"},
      {"a click right after a click: its press waits until a frame has drawn what the first changed", "m L+ L- m L+ L-",
       "m L+ | L- | m | L+ | L-"},
      {"a click right after a command key waits the same", "ctrl+ ^w+ ^w- ctrl- m L+ L-",
       "ctrl+ ^w+ | ^w- ctrl- m | L+ | L-"},
      {"a click after a pointer move, a modifier or a key's release does not wait", "a+ | a- ctrl+ m | L+ L-",
       "a+ | a- ctrl+ m | L+ | L-"},
  };
  for (const Case& c : cases) EXPECT_EQ(frames(c.events), c.frames) << c.what;
}

TEST(InputTrickle, WithoutATextFieldEachTypedKeyTakesItsOwnFrames) {
  struct Case {
    const char* what;
    const char* events;
    const char* frames;
  };
  // Single keys may be commands then: each press reaches the toolkit as a change.
  const Case cases[] = {
      {"a key's characters come with it, its release and the next key later", "a+ 'a a- b+ 'b b-",
       "a+ 'a | a- b+ 'b | b-"},
      {"with Shift held, the shifted letter comes with Shift", "shift+ m+ 'M m- shift- a+ 'a a-",
       "shift+ m+ 'M | m- shift- a+ 'a | a-"},
      {"the same key twice", "a+ 'a a- a+ 'a a-", "a+ 'a | a- | a+ 'a | a-"},
  };
  for (const Case& c : cases) EXPECT_EQ(frames(c.events, false), c.frames) << c.what;
}

TEST(InputTrickle, AKeyOrAClickKeepsTheModifiersItWasPressedWith) {
  struct Case {
    const char* what;
    const char* events;
    const char* frames;
  };
  // The toolkit reads the modifiers as the frame leaves them: a modifier that goes up or
  // down after a key press or a click waits for the next frame. Typing tools release the
  // modifier before the key ("ctrl+ ^a+ ctrl- a-"). A text field is ready all along.
  const Case cases[] = {
      {"Ctrl+A typed at once, then a letter", "ctrl+ ^a+ ctrl- a- b+ 'b b-", "ctrl+ ^a+ | ctrl- a- | b+ 'b b-"},
      {"Ctrl+A whose Ctrl came a frame before", "ctrl+ | ^a+ ctrl- a- b+ 'b b-", "ctrl+ | ^a+ | ctrl- a- | b+ 'b b-"},
      {"Ctrl+V the same", "ctrl+ | ^v+ ctrl- v-", "ctrl+ | ^v+ | ctrl- v-"},
      {"Shift+Enter", "shift+ | ~ret+ shift- ret-", "shift+ | ~ret+ | shift- ret-"},
      {"a modifier pressed after a key", "bs+ shift+ bs- shift-", "bs+ | shift+ bs- shift-"},
      {"a click with Ctrl released right after", "ctrl+ | L+ ctrl- L-", "ctrl+ | L+ | ctrl- L-"},
      {"Shift around shifted letters still goes with the burst", "a+ 'a a- shift+ m+ 'M m- shift- b+ 'b b-",
       "a+ 'a a- shift+ m+ 'M m- shift- b+ 'b b-"},
  };
  for (const Case& c : cases) EXPECT_EQ(frames(c.events), c.frames) << c.what;
}

TEST(InputTrickle, ButtonsAndModifiersFollowTheEventsTaken) {
  InputTrickle trickle;
  SDL_Event shift = event("shift+");
  shift.key.keysym.mod = KMOD_LSHIFT;
  trickle.push(event("L+"));
  trickle.push(event("L-"));
  trickle.push(shift);
  trickle.take_frame(kReady, kStart);
  EXPECT_EQ(trickle.buttons(), SDL_BUTTON_LMASK);
  EXPECT_EQ(trickle.mods(), 0);
  trickle.take_frame(kReady, kStart);
  EXPECT_EQ(trickle.buttons(), 0u);
  EXPECT_EQ(trickle.mods(), 0);
  trickle.take_frame(kReady, kStart);
  EXPECT_EQ(trickle.mods(), KMOD_LSHIFT);
  EXPECT_FALSE(trickle.pending());
}

TEST(InputTrickle, AFieldAboutToTakeTheFocusHoldsTheTypingTwoFramesAtMost) {
  InputTrickle trickle;
  for (const char* w : {"a+", "'a", "a-"}) trickle.push(event(w));
  const InputTrickle::Focus requested{true, false};
  EXPECT_TRUE(trickle.take_frame(requested, kStart).empty());
  EXPECT_TRUE(trickle.take_frame(requested, kStart).empty());
  EXPECT_EQ(trickle.take_frame(requested, kStart).size(), 2u);
  EXPECT_EQ(trickle.take_frame(requested, kStart).size(), 1u);  // a release is no typing
  EXPECT_FALSE(trickle.pending());
}

// An editor that opens once another thread answers: the typing after the click waits for
// it however many frames that takes, with what came after it, and nothing is lost; the
// first event waiting is typing all the while, so that the window may rest.
TEST(InputTrickle, AnAwaitedFieldHoldsTheTypingUntilItIsNoLongerAwaited) {
  InputTrickle trickle;
  for (const char* w : {"L+", "L-", "a+", "'a", "a-", "L+"}) trickle.push(event(w));
  InputTrickle::Focus awaited{false, false};
  awaited.field_awaited = true;
  EXPECT_EQ(trickle.take_frame(awaited, kStart).size(), 1u);  // the press
  EXPECT_EQ(trickle.take_frame(awaited, kStart).size(), 1u);  // its release
  for (int n = 0; n < 50; ++n) {
    EXPECT_TRUE(trickle.take_frame(awaited, kStart + std::chrono::seconds(n)).empty()) << n;
    EXPECT_TRUE(trickle.typing_first());
  }
  // The editor is open and asked for the focus: two frames more, then the typing.
  const InputTrickle::Focus requested{true, false};
  EXPECT_TRUE(trickle.take_frame(requested, kStart).empty());
  EXPECT_TRUE(trickle.take_frame(requested, kStart).empty());
  std::string typed;
  for (const SDL_Event& e : trickle.take_frame(kReady, kStart)) typed += (typed.empty() ? "" : " ") + word(e);
  EXPECT_EQ(typed, "a+ 'a a-");
  EXPECT_FALSE(trickle.typing_first());
  EXPECT_TRUE(trickle.pending());
}

TEST(InputTrickle, AfterTabTheTypingWaitsForATextFieldASecondAtMost) {
  using std::chrono::milliseconds;
  const InputTrickle::Focus none{false, false};
  const InputTrickle::Focus left{false, true, 7};  // the field Tab is pressed in
  const InputTrickle::Focus next{false, true, 8};  // the field Tab moves to
  for (const bool field_comes : {true, false}) {
    InputTrickle trickle;
    for (const char* w : {"tab+", "tab-", "a+", "'a"}) trickle.push(event(w));
    EXPECT_EQ(trickle.take_frame(left, kStart).size(), 1u);                     // Tab's press
    EXPECT_EQ(trickle.take_frame(left, kStart + milliseconds(10)).size(), 1u);  // its release
    // The field Tab left, still drawn for a frame, is no field to type into; nor is none.
    EXPECT_TRUE(trickle.take_frame(left, kStart + milliseconds(15)).empty());
    for (int ms : {20, 500, 990}) EXPECT_TRUE(trickle.take_frame(none, kStart + milliseconds(ms)).empty()) << ms;
    if (field_comes)
      EXPECT_EQ(trickle.take_frame(next, kStart + milliseconds(995)).size(), 2u);
    else
      EXPECT_EQ(trickle.take_frame(none, kStart + milliseconds(1000)).size(), 2u);
    EXPECT_FALSE(trickle.pending());
  }
}

// A card over the whole window closes on its button's click; the click that comes right
// after, on a button the card covered, reaches that button, though both clicks came
// before a frame was drawn (a busy machine, a quick hand). The toolkit looks for the
// window under the pointer among those the frame before drew.
TEST(InputTrickle, AClickRightAfterACardClosesReachesWhatTheCardCovered) {
  test::HeadlessGui headless;
  const ImVec2 card_button(600, 400), under_button(100, 100);
  bool card = true;
  int under_clicks = 0;
  ImVec2 pointer(-FLT_MAX, -FLT_MAX);
  bool down = false;
  auto body = [&] {
    ImGui::SetCursorScreenPos(ImVec2(under_button.x - 50, under_button.y - 20));
    if (ImGui::Button("under", ImVec2(100, 40))) ++under_clicks;
    if (!card) return;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(card_button.x - 50, card_button.y - 20));
    if (ImGui::Button("close", ImVec2(100, 40))) card = false;
    ImGui::End();
  };
  headless.frame(body, pointer, down);
  headless.frame(body, pointer, down);

  InputTrickle trickle;
  auto move = [&](ImVec2 at) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Sint32>(at.x);
    e.motion.y = static_cast<Sint32>(at.y);
    trickle.push(e);
  };
  auto button = [&](ImVec2 at, bool press) {
    SDL_Event e{};
    e.type = press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Sint32>(at.x);
    e.button.y = static_cast<Sint32>(at.y);
    trickle.push(e);
  };
  for (ImVec2 at : {card_button, under_button}) {
    move(at);
    button(at, true);
    button(at, false);
  }
  for (int n = 0; n < 10 && trickle.pending(); ++n) {
    for (const SDL_Event& e : trickle.take_frame(InputTrickle::Focus{}, kStart)) {
      if (e.type == SDL_MOUSEMOTION) pointer = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        pointer = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        down = e.type == SDL_MOUSEBUTTONDOWN;
      }
    }
    headless.frame(body, pointer, down);
  }
  EXPECT_FALSE(trickle.pending());
  EXPECT_FALSE(card);
  EXPECT_EQ(under_clicks, 1);
}

}  // namespace
}  // namespace norvane
