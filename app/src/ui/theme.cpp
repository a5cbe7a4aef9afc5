/*
 * Turns two fixed palettes into ImGui styles and follows the desktop's light or dark preference on
 * a background thread. Palette colours are premultiplied and become straight alpha on their way
 * into a style, which is stored in the Gui and made current if its theme is showing. The first
 * call that needs the preference starts the thread; from then on a mutex guards the last reading
 * and the wake-up function that both sides share.
 */
#include "ui/theme.h"
#include "platform/desktop_appearance.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace norvane {

ImVec4 to_imgui(Rgba c) {
  // Full transparency has no colour to recover, and the division below would be by zero.
  if (c.a == 0) return ImVec4(0, 0, 0, 0);
  float a = c.a / 255.0f;
  // Dividing by alpha undoes the premultiplication: 64 at alpha 128 gives 64/128 = 0.5. The cap
  // catches channels larger than their alpha.
  auto ch = [&](std::uint8_t v) { return std::min(1.0f, v / 255.0f / a); };
  return ImVec4(ch(c.r), ch(c.g), ch(c.b), a);
}

ImU32 to_imgui_u32(Rgba c) { return ImGui::ColorConvertFloat4ToU32(to_imgui(c)); }

// Alpha shrinks with the channels, so the result is still premultiplied: an opaque (59, 179, 160)
// times 0.45 becomes (27, 81, 72) at alpha 115. Factors above 1 stop at 255.
Rgba scaled(Rgba c, float f) {
  auto s = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * f), 0L, 255L)); };
  return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

namespace {

Palette make_palette(bool dark) {
  Palette p{};
  if (dark) {
    p.text = rgb(243, 243, 243);
    p.accent = rgb(59, 179, 160);
    p.selection = scaled(p.accent, 0.45f);
    p.window = rgb(39, 39, 39);
    p.text_field = rgb(47, 47, 47);
    p.code_bg = rgb(45, 45, 45);
    p.widget = rgb(51, 51, 51);
    p.widget_hovered = rgb(51, 51, 51);
    p.widget_pressed = rgb(60, 60, 60);
    p.frame_border = rgb(60, 60, 60);
    p.widget_border = rgb(90, 90, 90);
    p.window_border = rgb(56, 56, 56);
    p.faint = rgb(42, 42, 42);
    p.warning = rgb(242, 160, 61);
    p.error = rgb(255, 123, 107);
    // Written without rgb(): black channels are 0 at any alpha, so this is premultiplied as it
    // stands.
    p.shadow = {0, 0, 0, 90};
  } else {
    p.text = rgb(27, 27, 27);
    p.accent = rgb(31, 138, 122);
    p.selection = scaled(p.accent, 0.30f);
    p.window = rgb(255, 255, 255);
    p.text_field = rgb(255, 255, 255);
    p.code_bg = rgb(255, 255, 255);
    p.widget = rgb(251, 251, 251);
    p.widget_hovered = rgb(240, 240, 240);
    p.widget_pressed = rgb(230, 230, 230);
    p.frame_border = rgb(234, 234, 234);
    p.widget_border = rgb(189, 189, 189);
    p.window_border = rgb(227, 227, 227);
    p.faint = rgb(250, 250, 250);
    p.warning = rgb(201, 106, 0);
    p.error = rgb(196, 43, 28);
    p.shadow = {0, 0, 0, 28};
  }
  return p;
}

}  // namespace

// Both palettes are built once, on the first call, and live until the program ends, so callers may
// keep the reference.
const Palette& theme_palette(bool dark) {
  static const Palette light = make_palette(false);
  static const Palette dark_p = make_palette(true);
  return dark ? dark_p : light;
}

// Builds the style from ImGui's defaults rather than from the stored one, so changes made to that
// style elsewhere are lost here. The frame padding comes out at (32 - 14) / 2 = 9 points above and
// below the text.
void apply_theme_styles(Gui& gui, bool dark) {
  ImGuiStyle s;
  if (dark)
    ImGui::StyleColorsDark(&s);
  else
    ImGui::StyleColorsLight(&s);

  // Spacing.
  s.ItemSpacing = ImVec2(8, 6);
  s.ItemInnerSpacing = ImVec2(8, 6);
  // Buttons pad 12 across; down, the padding makes a 14-point line 32 high.
  s.FramePadding = ImVec2(12, (kThemeMetrics.interact_size - kTextStyles.button.size) / 2);
  s.WindowPadding = ImVec2(16, 16);
  s.WindowMinSize = ImVec2(32, 32);
  s.ScrollbarSize = 8;
  s.GrabMinSize = 10;
  s.TouchExtraPadding = ImVec2(0, 0);

  // Shapes.
  s.FrameRounding = 6;
  s.GrabRounding = 6;
  s.TabRounding = 6;
  s.ChildRounding = 6;
  s.ScrollbarRounding = 6;
  s.WindowRounding = 8;
  s.PopupRounding = 8;
  s.FrameBorderSize = 1;
  s.WindowBorderSize = 1;
  s.PopupBorderSize = 1;
  s.ChildBorderSize = 1;
  s.TabBorderSize = 0;

  const Palette& p = theme_palette(dark);
  // Every colour goes through to_imgui, so the literals given here must be premultiplied too; the
  // transparent and black ones are by nature.
  auto set = [&](ImGuiCol idx, Rgba c) { s.Colors[idx] = to_imgui(c); };
  set(ImGuiCol_Text, p.text);
  set(ImGuiCol_TextDisabled, dark ? rgb(143, 143, 143) : rgb(138, 138, 138));
  set(ImGuiCol_WindowBg, p.window);
  set(ImGuiCol_ChildBg, {0, 0, 0, 0});
  set(ImGuiCol_PopupBg, p.window);
  set(ImGuiCol_MenuBarBg, p.window);
  set(ImGuiCol_TitleBg, p.window);
  set(ImGuiCol_TitleBgActive, p.window);
  set(ImGuiCol_TitleBgCollapsed, p.window);
  set(ImGuiCol_Border, p.widget_border);
  set(ImGuiCol_BorderShadow, {0, 0, 0, 0});
  set(ImGuiCol_FrameBg, p.text_field);
  set(ImGuiCol_FrameBgHovered, p.widget_hovered);
  set(ImGuiCol_FrameBgActive, p.widget_pressed);
  set(ImGuiCol_Button, p.widget);
  set(ImGuiCol_ButtonHovered, p.widget_hovered);
  set(ImGuiCol_ButtonActive, p.widget_pressed);
  set(ImGuiCol_Header, p.widget_hovered);
  set(ImGuiCol_HeaderHovered, p.widget_hovered);
  set(ImGuiCol_HeaderActive, p.widget_pressed);
  set(ImGuiCol_Separator, p.frame_border);
  set(ImGuiCol_SeparatorHovered, p.accent);
  set(ImGuiCol_SeparatorActive, p.accent);
  set(ImGuiCol_CheckMark, p.accent);
  set(ImGuiCol_SliderGrab, p.accent);
  set(ImGuiCol_SliderGrabActive, p.accent);
  set(ImGuiCol_TextSelectedBg, p.selection);
  set(ImGuiCol_NavHighlight, p.accent);
  set(ImGuiCol_DragDropTarget, p.accent);
  set(ImGuiCol_ScrollbarBg, {0, 0, 0, 0});
  set(ImGuiCol_ScrollbarGrab, p.widget_border);
  set(ImGuiCol_ScrollbarGrabHovered, p.widget_border);
  set(ImGuiCol_ScrollbarGrabActive, p.accent);
  set(ImGuiCol_ResizeGrip, {0, 0, 0, 0});
  set(ImGuiCol_ResizeGripHovered, p.accent);
  set(ImGuiCol_ResizeGripActive, p.accent);
  set(ImGuiCol_Tab, p.widget);
  set(ImGuiCol_TabHovered, p.widget_hovered);
  set(ImGuiCol_TabActive, p.widget_pressed);
  set(ImGuiCol_TabUnfocused, p.widget);
  set(ImGuiCol_TabUnfocusedActive, p.widget_pressed);
  set(ImGuiCol_TableHeaderBg, p.faint);
  set(ImGuiCol_TableBorderStrong, p.frame_border);
  set(ImGuiCol_TableBorderLight, p.frame_border);
  set(ImGuiCol_TableRowBg, {0, 0, 0, 0});
  set(ImGuiCol_TableRowBgAlt, {0, 0, 0, 0});  // no striped rows
  set(ImGuiCol_ModalWindowDimBg, {0, 0, 0, dark ? std::uint8_t{90} : std::uint8_t{28}});
  gui.style(dark) = s;
  // ImGui's current style is a copy, so the showing theme must be copied again to change on
  // screen. The other theme waits in the Gui until set_dark picks it.
  if (gui.dark() == dark) ImGui::GetStyle() = s;
}

namespace {

// The reader thread: reads at start and then every two seconds on its own; the UI thread
// only takes the last reading, and is woken when a reading differs from the one before,
// so a window left alone draws nothing to find out that nothing changed.
class ThemeReader {
 public:
  ThemeReader() {
    // The thread uses this object for as long as the program runs, so it must never be destroyed.
    // Starting it in the constructor's body means the mutex and the other members exist before the
    // loop touches them.
    std::thread([this] { loop(); }).detach();
  }

  bool get(bool wait_first) {
    std::unique_lock<std::mutex> lock(m_);
    // The condition is checked before waiting and after each wake, so a reading already there
    // costs no wait and a stray wake does not end it early. If the half second runs out, the
    // answer is the initial false, light.
    if (wait_first && !have_) answered_.wait_for(lock, std::chrono::milliseconds(500), [&] { return have_; });
    return dark_;
  }

  // Takes the same lock the loop holds while it calls the wake-up, so this waits for a call in
  // progress to finish. For the same reason the wake-up must not call back into `get` or `watch`:
  // the mutex is not recursive and the thread would block on itself.
  void watch(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(m_);
    wake_ui_ = std::move(wake);
  }

 private:
  void loop() {
    for (;;) {
      // Read before taking the lock, so that `get` is not held up while the desktop is being
      // asked.
      bool dark = platform::desktop_prefers_dark();
      {
        std::lock_guard<std::mutex> lock(m_);
        // The first reading has nothing to differ from, so it does not count as a change.
        const bool changed = have_ && dark != dark_;
        dark_ = dark;
        have_ = true;
        // Releases a first `get` that is waiting for a reading.
        answered_.notify_all();
        // Under the lock: `watch` clearing the wake-up means it is never called after.
        if (changed && wake_ui_) wake_ui_();
      }
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
  }

  std::mutex m_;
  std::condition_variable answered_;
  std::function<void()> wake_ui_;
  bool dark_ = false, have_ = false;
};

ThemeReader& reader() {
  // Never destroyed: the detached thread may still be waiting at exit.
  static ThemeReader* r = new ThemeReader();
  return *r;
}

}  // namespace

// Called only for its effect: making the reader starts its thread.
void system_theme_prefetch() { reader(); }

void system_theme_watch(std::function<void()> wake) { reader().watch(std::move(wake)); }

bool system_prefers_dark() {
  // A plain static without a lock, so calls belong on one thread. It turns false even when the
  // first wait timed out, so later calls never wait for a reading.
  static bool first = true;
  bool dark = reader().get(first);
  first = false;
  return dark;
}

}  // namespace norvane
