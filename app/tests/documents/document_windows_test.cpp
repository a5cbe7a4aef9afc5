// The window's document commands on a headless ImGui context: closing tabs and the
// quitting chain through the save-changes prompt, the message dialog's keys, the top
// bar's details, the menu's Undo row, the home screen's recent list and the keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/app_state.h"
#include "documents/closing.h"
#include "documents/dialogs.h"
#include "documents/home.h"
#include "documents/menu.h"
#include "documents/top_bar.h"
#include "headless_gui.h"
#include "shell/keys.h"
#include "test_support.h"

namespace norvane {
namespace {

using test::EnvGuard;

std::unique_ptr<Doc> make_doc(const std::string& name, bool modified, std::size_t pages = 3) {
  auto doc = std::make_unique<Doc>();
  doc->file.name = name;
  doc->file.modified = modified;
  doc->file.info.pages.resize(pages);
  return doc;
}

struct Fixture {
  std::filesystem::path data = test::temp_folder("norvane-windows-data");
  EnvGuard data_env{"NORVANE_DATA_DIR", data.string()};
  test::HeadlessGui h;
  AppState app;
  Fixture() { app.shared.gui = h.gui.get(); }

  void add(const std::string& name, bool modified) { app.tabs.emplace_back(make_doc(name, modified)); }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const Tab& t : app.tabs) out.push_back(tab_title(t));
    return out;
  }
  // One frame of the application's windows.
  void windows(ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX), bool down = false) {
    h.frame([&] { app_windows(app); }, mouse, down);
  }
  // Clicks the card button with that label: press in one frame, release in the next.
  void click(const std::string& label) {
    // A new card sizes itself over its first frames.
    for (int i = 0; i < 3; ++i) windows();
    const auto& buttons = card_buttons();
    auto it = std::find_if(buttons.begin(), buttons.end(), [&](const CardButton& b) { return b.label == label; });
    ASSERT_NE(it, buttons.end()) << label;
    ImVec2 at((it->min_x + it->max_x) / 2, (it->min_y + it->max_y) / 2);
    windows(at, false);
    windows(at, true);
    windows(at, false);
  }
  void key(int scancode) {
    ImGui::GetIO().KeysDown[scancode] = true;
    windows();
    ImGui::GetIO().KeysDown[scancode] = false;
  }
};

TEST(ClosingTabs, TheActiveNumberStaysWhileItIsInRange) {
  Fixture f;
  f.add("A", false);
  f.add("B", false);
  f.add("C", false);
  f.app.active_tab = 2;
  request_close_tab(f.app, 0, false);
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(tab_title(f.app.tabs[f.app.active_tab]), "C");

  // With a tab after the active one, the same number now shows that tab.
  f.add("D", false);
  f.app.active_tab = 1;  // C of B, C, D
  request_close_tab(f.app, 0, false);
  EXPECT_EQ(tab_title(f.app.tabs[f.app.active_tab]), "D");

  // The only tab leaves the home screen at index 0.
  request_close_tab(f.app, 0, false);
  request_close_tab(f.app, 0, false);
  EXPECT_TRUE(f.app.tabs.empty());
  EXPECT_EQ(f.app.active_tab, 0u);
}

TEST(ClosingTabs, AModifiedDocumentAsksFirstUnlessAutomated) {
  Fixture f;
  f.add("A", false);
  f.add("B", true);
  request_close_tab(f.app, 1, false);
  ASSERT_TRUE(f.app.save_prompt);
  EXPECT_EQ(f.app.save_prompt->first, 1u);
  EXPECT_EQ(f.app.tabs.size(), 2u);
  f.click("Cancel");
  EXPECT_FALSE(f.app.save_prompt);
  EXPECT_EQ(f.app.tabs.size(), 2u);

  f.app.shared.automation_on = true;
  request_close_tab(f.app, 1, false);
  EXPECT_FALSE(f.app.save_prompt);
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"A"}));
}

TEST(ClosingTabs, ABusyDocumentIsNeverClosed) {
  Fixture f;
  f.add("A", true);
  tab_doc(f.app.tabs[0])->file.busy = "Saving…";
  request_close_tab(f.app, 0, true);
  EXPECT_FALSE(f.app.save_prompt);
  EXPECT_EQ(f.app.tabs.size(), 1u);
  EXPECT_FALSE(f.app.closing);
  ASSERT_TRUE(tab_doc(f.app.tabs[0])->status);
  EXPECT_EQ(tab_doc(f.app.tabs[0])->status->text, "Saving… Wait for it to finish.");

  // A save that starts while the prompt is up keeps the document through Don’t Save.
  tab_doc(f.app.tabs[0])->file.busy.reset();
  request_close_tab(f.app, 0, true);
  ASSERT_TRUE(f.app.save_prompt);
  tab_doc(f.app.tabs[0])->file.busy = "Saving…";
  f.click("Don’t Save");
  EXPECT_EQ(f.app.tabs.size(), 1u);
  EXPECT_FALSE(f.app.closing);
}

TEST(Quitting, DontSaveThenCancelKeepsTheWindowAndTheSecondDocument) {
  Fixture f;
  f.add("Plain", false);
  f.add("First", true);
  f.add("Second", true);
  request_close_tab(f.app, 1, true);
  ASSERT_TRUE(f.app.save_prompt);
  f.windows();
  EXPECT_EQ(f.app.active_tab, 1u);
  f.click("Don’t Save");
  // The prompt moved on to the second document.
  ASSERT_TRUE(f.app.save_prompt);
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"Plain", "Second"}));
  EXPECT_EQ(f.app.save_prompt->first, 1u);
  EXPECT_TRUE(f.app.save_prompt->second);
  f.click("Cancel");
  EXPECT_FALSE(f.app.save_prompt);
  EXPECT_FALSE(f.app.closing);
  EXPECT_FALSE(f.h.gui->close_asked());
  ASSERT_EQ(f.app.tabs.size(), 2u);
  EXPECT_TRUE(tab_doc(f.app.tabs[1])->file.modified);
}

TEST(Quitting, AnsweringEveryPromptClosesTheWindowAndWritesTheSettings) {
  Fixture f;
  f.add("Plain", false);
  f.add("Changed", true);
  request_close_tab(f.app, 1, true);
  f.click("Don’t Save");
  EXPECT_FALSE(f.app.save_prompt);
  EXPECT_TRUE(f.app.closing);
  EXPECT_TRUE(f.h.gui->close_asked());
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"Plain"}));
  EXPECT_TRUE(std::filesystem::exists(f.data / "settings.json"));
}

TEST(Quitting, SaveThatSavesNothingStopsTheQuit) {
  Fixture f;
  f.add("Untitled work", true);  // never saved: Save goes through Save As
  request_close_tab(f.app, 0, true);
  f.click("Save");
  EXPECT_FALSE(f.app.save_prompt);
  EXPECT_FALSE(f.app.closing);
  EXPECT_EQ(f.app.tabs.size(), 1u);
  EXPECT_TRUE(tab_doc(f.app.tabs[0])->file.modified);
}

TEST(MessageDialog, EnterClosesItButNotTheSavePrompt) {
  Fixture f;
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  f.app.shared.error_notice = ErrorNotice{"Something failed", "Because."};
  f.windows();
  EXPECT_TRUE(f.app.shared.error_notice);
  f.key(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(f.app.shared.error_notice);

  f.add("Doc", true);
  request_close_tab(f.app, 0, false);
  f.windows();
  f.key(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(f.app.save_prompt);
  // Escape cancels the prompt.
  f.key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(f.app.save_prompt);
  EXPECT_EQ(f.app.tabs.size(), 1u);
}

TEST(MessageDialog, OkAndTheBackdropCloseIt) {
  Fixture f;
  f.app.shared.error_notice = ErrorNotice{"Title", ""};
  f.click("OK");
  EXPECT_FALSE(f.app.shared.error_notice);
  f.app.shared.error_notice = ErrorNotice{"Title", "Detail"};
  f.windows();
  f.windows(ImVec2(5, 5), true);
  f.windows(ImVec2(5, 5), false);
  EXPECT_FALSE(f.app.shared.error_notice);
}

TEST(TopBar, DetailsAndSearchFieldWidths) {
  DocFile file;
  file.info.pages.resize(12);
  file.password = "secret";
  file.modified = true;
  EXPECT_EQ(top_bar_details(file), "12 pages · Protected · Edited");
  file.info.pages.resize(1);
  file.password.reset();
  file.modified = false;
  EXPECT_EQ(top_bar_details(file), "1 page");
  file.info.pages.clear();
  file.modified = true;
  EXPECT_EQ(top_bar_details(file), "0 pages · Edited");

  EXPECT_EQ(search_field_width(1000, 1000, false), 240);
  EXPECT_EQ(search_field_width(1600, 1000, false), 280);
  EXPECT_FLOAT_EQ(search_field_width(1000, 1000, true), 300);
  EXPECT_EQ(search_field_width(2000, 1000, true), 380);
  EXPECT_EQ(search_field_width(1000, 200, false), 122);  // the room right of the switcher less 78
  EXPECT_EQ(search_field_width(1000, 10, false), 112);
}

TEST(MainMenu, UndoAndRedoRowsNameTheirSteps) {
  DocFile file;
  EXPECT_EQ(undo_row_label(file), "Undo   Ctrl+Z");
  EXPECT_EQ(redo_row_label(file), "Redo   Ctrl+Y");
  push_undo(file, {1, 2, 3}, "Delete Page");
  push_undo(file, {1, 2, 3}, "Rotate Left");
  EXPECT_EQ(undo_row_label(file), "Undo Rotate Left   Ctrl+Z");
  file.redo.push_back(file.undo.front());
  EXPECT_EQ(redo_row_label(file), "Redo Delete Page   Ctrl+Y");
}

TEST(HomeScreen, RecentCardsSkipMissingFilesAndStopAtEight) {
  const std::filesystem::path dir = test::temp_folder("norvane-windows");
  std::filesystem::create_directories(dir / "Papers");
  std::vector<std::string> recent;
  for (int i = 0; i < 20; ++i) {
    std::filesystem::path p = dir / "Papers" / ("f" + std::to_string(i) + ".pdf");
    if (i >= 3) std::ofstream(p) << "%PDF";
    recent.push_back(p.string());
  }
  auto cards = home_recent_cards(recent, dir);
  ASSERT_EQ(cards.size(), 8u);
  EXPECT_EQ(cards.front().name, "f3.pdf");
  EXPECT_EQ(cards.back().name, "f10.pdf");
  EXPECT_EQ(cards.front().folder, "Papers");

  std::ofstream(dir / "top.pdf") << "%PDF";
  auto home = home_recent_cards({(dir / "top.pdf").string()}, dir);
  ASSERT_EQ(home.size(), 1u);
  EXPECT_EQ(home[0].folder, "Home");
  auto elsewhere = home_recent_cards({(dir / "top.pdf").string()}, std::filesystem::path("/nowhere"));
  EXPECT_EQ(elsewhere[0].folder, dir.string());
}

TEST(HomeScreen, CardSizes) {
  HomeCardSize small = home_card_size(200, 150);
  EXPECT_EQ(small.width, 168);
  EXPECT_EQ(small.height, 118);
  EXPECT_EQ(small.left_width, 84);
  EXPECT_EQ(small.top_space, 0);
  HomeCardSize big = home_card_size(800, 600);
  EXPECT_EQ(big.width, 760);
  EXPECT_EQ(big.height, 480);
  EXPECT_EQ(big.left_width, 340);
  EXPECT_EQ(big.top_space, 40);
}

TEST(Keys, BindingsMatchTheirModifiersAndAreTakenOnce) {
  FrameKeys keys({KeyPress{SDL_SCANCODE_S, true, false, true}, KeyPress{SDL_SCANCODE_SPACE, false, true, false}});
  EXPECT_TRUE(keys.take({SDL_SCANCODE_S, true, false, true}));    // Ctrl+Alt+S
  EXPECT_FALSE(keys.take({SDL_SCANCODE_S, true, false, false}));  // so Ctrl+S does not also act
  EXPECT_FALSE(keys.space_pressed());                             // Shift is held
  EXPECT_FALSE(keys.take({SDL_SCANCODE_SPACE, true, false, false}));
  EXPECT_TRUE(keys.take({SDL_SCANCODE_SPACE, false, false, false}));  // an unnamed Shift may be held
}

// Keys are taken by what they type: the key that types "z" undoes on any layout.
TEST(Keys, KeyDownsAreNamedByWhatTheKeyTypes) {
  struct Case {
    int keycode, scancode, want;
    const char* what;
  };
  const Case cases[] = {
      {'z', SDL_SCANCODE_W, SDL_SCANCODE_Z, "French: z sits where w is on a US board"},
      {'w', SDL_SCANCODE_Z, SDL_SCANCODE_W, "French: w sits where z is"},
      {'&', SDL_SCANCODE_1, SDL_SCANCODE_1, "French digit row: the key of 1"},
      {SDLK_PLUS, SDL_SCANCODE_MINUS, SDL_SCANCODE_KP_PLUS, "Swedish: + beside 0 zooms in"},
      {SDLK_MINUS, SDL_SCANCODE_SLASH, SDL_SCANCODE_MINUS, "Swedish: - zooms out"},
      {SDLK_PLUS, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_KP_PLUS, "German: +"},
      {0xDF, SDL_SCANCODE_MINUS, SDL_SCANCODE_UNKNOWN, "German: ß is no key of ours"},
      {'=', SDL_SCANCODE_EQUALS, SDL_SCANCODE_EQUALS, "US: ="},
      {SDLK_F3, SDL_SCANCODE_F3, SDL_SCANCODE_F3, "F3"},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, "an arrow"},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_0, "keypad 0"},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE, "Esc"},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, SDL_SCANCODE_SPACE, "Space"},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, SDL_SCANCODE_DELETE, "Delete"},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_BACKSPACE, "Backspace"},
  };
  for (const Case& c : cases) EXPECT_EQ(logical_key(c.keycode, c.scancode), c.want) << c.what;
}

TEST(Keys, ToggleDarkPagesAndTheSidebarAndSwitchTabs) {
  Fixture f;
  f.add("A", false);
  f.add("B", false);
  f.add("C", false);
  const bool sidebar = f.app.shared.prefs.sidebar_visible, dark = f.app.shared.prefs.dark_pages;
  auto press = [&](std::vector<int> codes, bool ctrl, bool shift, bool alt) {
    ImGuiIO& io = ImGui::GetIO();
    for (int c : codes) io.KeysDown[c] = true;
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeyAlt = alt;
    f.h.frame([&] { handle_shortcuts(f.app); });
    for (int c : codes) io.KeysDown[c] = false;
    io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
    f.h.frame([] {});
  };
  press({SDL_SCANCODE_S}, true, false, true);
  EXPECT_NE(f.app.shared.prefs.sidebar_visible, sidebar);
  EXPECT_FALSE(f.app.shared.error_notice);  // Ctrl+S did not run as well
  press({SDL_SCANCODE_D}, true, true, false);
  EXPECT_NE(f.app.shared.prefs.dark_pages, dark);
  press({SDL_SCANCODE_TAB}, true, true, false);
  EXPECT_EQ(f.app.active_tab, 2u);
  press({SDL_SCANCODE_TAB}, true, false, false);
  EXPECT_EQ(f.app.active_tab, 0u);
}

// The tab strip in a window at the top left: tabs 200 wide, 2 apart, the first 6 in;
// each tab's close button is centred 18 points left of its right edge, 20 down.
ImVec2 tab_close_button(std::size_t i) { return ImVec2(6 + 202.0f * i + 200 - 18, 20); }
ImVec2 tab_caption(std::size_t i) { return ImVec2(6 + 202.0f * i + 60, 20); }

// Tabs keep 200 points while they fit, narrow to 100 to let more fit, then show the
// run of whole tabs that holds the active one, moved no further than it takes; the
// Open… button after the last tab shown stays inside the window's clipping (4 points in).
TEST(TabStrip, TabsNarrowThenShowTheRunThatHoldsTheActiveTab) {
  struct Case {
    float width;
    std::size_t tabs, active, first;
    TabRun want;
  };
  const Case cases[] = {
      {1280, 3, 2, 0, {0, 3, 200}}, {640, 3, 2, 0, {0, 3, 192}},    {640, 6, 0, 0, {0, 5, 114}},
      {640, 6, 5, 0, {1, 5, 114}},  {640, 12, 11, 0, {7, 5, 114}},  {640, 12, 8, 7, {7, 5, 114}},
      {640, 12, 2, 7, {2, 5, 114}}, {640, 12, 11, 40, {7, 5, 114}}, {640, 0, 0, 0, {0, 0, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " wide, " << c.tabs << " tabs, active " << c.active);
    const TabRun run = tab_strip_run(c.width, c.tabs, c.active, c.first);
    EXPECT_EQ(run.first, c.want.first);
    EXPECT_EQ(run.count, c.want.count);
    EXPECT_EQ(run.tab_w, c.want.tab_w);
    if (c.tabs > 0) {
      EXPECT_GE(run.tab_w, c.tabs > 1 ? 100.0f : 0.0f);
      EXPECT_LE(6 + static_cast<float>(run.count) * (run.tab_w + 2) + 44, c.width - 4);
    }
  }
}

TEST(TabStrip, TheCloseButtonClosesItsTabWithoutActivatingIt) {
  Fixture f;
  f.add("A", false);
  f.add("B", false);
  f.add("C", false);
  f.app.active_tab = 2;
  auto strip = [&](ImVec2 at, bool down) { f.h.frame([&] { tab_strip(f.app); }, at, down); };
  auto click = [&](ImVec2 at) {
    strip(at, false);
    strip(at, true);
    strip(at, false);
  };
  click(tab_close_button(1));
  EXPECT_EQ(f.titles(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(tab_title(f.app.tabs[f.app.active_tab]), "C");

  // The caption beside it still activates its tab.
  click(tab_caption(0));
  EXPECT_EQ(f.app.active_tab, 0u);

  // A press that arrives with the pointer, and a modified document: the close goes through
  // the usual request, which asks before closing.
  f.add("D", true);
  strip(ImVec2(-FLT_MAX, -FLT_MAX), false);
  strip(tab_close_button(2), true);
  strip(tab_close_button(2), false);
  ASSERT_TRUE(f.app.save_prompt);
  EXPECT_EQ(f.app.save_prompt->first, 2u);
  EXPECT_EQ(f.app.tabs.size(), 3u);
}

// One Escape, with any modifiers, closes the message dialog, Settings and Help whichever
// card is on top; the topmost card takes the press so that nothing after it sees it.
TEST(MessageDialog, EscapeClosesTheCardsBelowTheTopmostToo) {
  struct Case {
    const char* what;
    bool notice, prompt, settings, help, ctrl;
  };
  const Case cases[] = {
      {"notice alone, Ctrl+Escape", true, false, false, false, true},
      {"notice under Settings", true, false, true, false, false},
      {"notice under Help", true, false, false, true, true},
      {"notice under the save prompt", true, true, false, false, false},
      {"Settings under Help", false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.add("Doc", true);
    if (c.notice) f.app.shared.error_notice = ErrorNotice{"Title", "Detail"};
    if (c.prompt) request_close_tab(f.app, 0, false);
    if (c.settings) f.app.settings_open = SettingsWindow{1};
    f.app.help_open = c.help;
    for (int i = 0; i < 3; ++i) f.windows();
    ASSERT_EQ(f.app.shared.error_notice.has_value(), c.notice);

    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[SDL_SCANCODE_ESCAPE] = true;
    io.KeyCtrl = c.ctrl;
    bool escape_left = true;
    f.h.frame([&] {
      app_windows(f.app);
      const auto& presses = frame_keys().presses();
      escape_left =
          std::any_of(presses.begin(), presses.end(), [](const KeyPress& p) { return p.key == SDL_SCANCODE_ESCAPE; });
    });
    io.KeysDown[SDL_SCANCODE_ESCAPE] = false;
    io.KeyCtrl = false;
    EXPECT_FALSE(f.app.shared.error_notice);
    EXPECT_FALSE(f.app.save_prompt);
    EXPECT_FALSE(f.app.settings_open);
    EXPECT_FALSE(f.app.help_open);
    EXPECT_EQ(f.app.tabs.size(), 1u);  // the prompt was cancelled, not answered
    EXPECT_FALSE(escape_left);
  }
}

// A card is its 24-point margin around the title, 2 points, the text, 16 + 20 points and
// the buttons, centred in the 800-point-high window; its scroll areas grow with what
// they hold up to their most.
TEST(DialogFrame, SpacesBetweenTitleTextAndButtons) {
  Fixture f;
  auto settle = [&] {
    for (int i = 0; i < 4; ++i) f.windows();
  };
  auto button = [](const std::string& label) {
    for (const CardButton& b : card_buttons())
      if (b.label == label) return b;
    ADD_FAILURE() << "no button " << label;
    return CardButton{};
  };
  auto top_of = [](float card_height) { return 400 - card_height / 2; };
  float body_line = 0;
  f.h.frame([&] { body_line = ImGui::GetFontSize(); });

  // No detail: the title, 16, 20 more, the OK button.
  f.app.shared.error_notice = ErrorNotice{"Title", ""};
  settle();
  float height = 24 + 20 + 16 + 20 + 32 + 24;
  CardButton ok = button("OK");
  EXPECT_FLOAT_EQ(ok.min_y, top_of(height) + 24 + 20 + 36);
  EXPECT_FLOAT_EQ(ok.max_x, 640 + 420.0f / 2);  // at the right edge of the 420-wide content

  f.app.shared.error_notice = ErrorNotice{"Title", "Detail"};
  settle();
  height = 24 + 20 + 2 + body_line + 16 + 20 + 32 + 24;
  EXPECT_FLOAT_EQ(button("OK").min_y, top_of(height) + 24 + 20 + 2 + body_line + 36);
  f.app.shared.error_notice.reset();

  // Help holds more than its scroll area shows: the area stops at 520.
  f.app.help_open = true;
  settle();
  height = 24 + 20 + 16 + 520 + 20 + 32 + 24;
  EXPECT_FLOAT_EQ(button("Done").min_y, top_of(height) + 24 + 20 + 16 + 520 + 20);
}

TEST(HomeScreen, ARecentCardOpensItsFileWhenTheClickEnds) {
  Fixture f;
  const std::filesystem::path dir = test::temp_folder("norvane-windows");
  std::ofstream(dir / "a.pdf") << "%PDF";
  f.app.shared.prefs.recent = {(dir / "a.pdf").string()};
  // A 1280 × 800 area: the card 760 × 480 at (260, 160), its right part from x = 600;
  // the first recent card lies 28 + 15 + 8 points below the top, 48 high.
  const ImVec2 at(800, 160 + 28 + 15 + 8 + 24);
  auto home = [&](ImVec2 pointer, bool down) { f.h.frame([&] { central_panel(f.app); }, pointer, down); };
  home(at, false);
  home(at, true);
  EXPECT_TRUE(f.app.shared.pending_actions.empty());
  home(at, false);
  ASSERT_EQ(f.app.shared.pending_actions.size(), 1u);
  const auto* open = std::get_if<OpenFiles>(&f.app.shared.pending_actions[0]);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->paths, (std::vector<std::string>{(dir / "a.pdf").string()}));
}

}  // namespace
}  // namespace norvane
