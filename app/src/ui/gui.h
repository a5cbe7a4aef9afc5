// The GUI context that the window shell owns and the application reaches: repaint
// requests, the two styles and the fonts, textures, the window commands (close, size,
// full screen), the frame's own input (dropped files, close request), snapshots and
// the automation harness's queued input.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

namespace norvane {

// The inner sizes the window takes, in points.
struct InnerSizeRange {
  ImVec2 least, most;
};

// What only a real window can do; tests put a recording stand-in in its place.
class GuiPlatform {
 public:
  virtual ~GuiPlatform() = default;
  // A texture of RGBA pixels (not premultiplied), linear filtering, clamped edges,
  // no mipmaps. 0 when it could not be made.
  virtual ImTextureID create_texture(int width, int height, const std::uint8_t* rgba) = 0;
  virtual void free_texture(ImTextureID texture) = 0;
  // From the window's minimum to what the screen it is on holds, at the GUI's zoom.
  virtual InnerSizeRange inner_size_range() = 0;
  // A size in points, kept to inner_size_range.
  virtual void set_inner_size(float width, float height) = 0;
  virtual void set_full_screen(bool on) = 0;
  virtual void set_title_bar_dark(bool dark) = 0;
};

// A texture that is released with its last owner.
class Texture {
 public:
  Texture() = default;
  ImTextureID id() const { return handle_ ? handle_->id : ImTextureID{}; }
  int width() const { return handle_ ? handle_->width : 0; }
  int height() const { return handle_ ? handle_->height : 0; }
  const std::string& name() const;
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  friend class Gui;
  struct Handle {
    GuiPlatform* platform = nullptr;
    ImTextureID id{};
    int width = 0, height = 0;
    std::string name;
    ~Handle();
  };
  std::shared_ptr<Handle> handle_;
};

// The font families of the window.
// FillSans is the typing face of Fill & Sign, FillHand0 to FillHand2 the handwriting
// faces of typed signatures; a family without a face draws in Proportional.
enum class FontFamily { Proportional, Semibold, Mono, Icons, FillSans, FillHand0, FillHand1, FillHand2 };

// One simulated input event of the automation harness.
struct InjectedEvent {
  enum class Kind { Key, Text, PointerMoved, PointerButton };
  Kind kind = Kind::Key;
  int key = 0;  // SDL scancode for Key
  bool pressed = false;
  bool ctrl = false, shift = false, alt = false;
  std::string text;
  ImVec2 pos{0, 0};
};

// The frame's input that ImGui itself does not carry.
struct FrameInput {
  std::vector<std::string> dropped;  // files dropped onto the window in this frame
  bool files_hovering = false;       // files dragged over the window (not reported by SDL 2.26)
  bool close_requested = false;      // the window was asked to close in this frame
  bool pointer_moved = false;        // the real pointer moved in this frame
  // The modifiers the frame's newest pointer-button event carried, if it had one.
  struct ButtonMods {
    bool ctrl = false, shift = false;
  };
  std::optional<ButtonMods> button_mods;
  // Key-downs of the frame as they came (SDL scancode, Ctrl, Shift, Alt): a press and
  // its release within one frame still count, with the modifiers of that moment.
  struct KeyDown {
    int key = 0;
    bool ctrl = false, shift = false, alt = false;
  };
  std::vector<KeyDown> key_downs;
  bool keys_recorded = false;  // the window fills key_downs (a headless context does not)
  // Touch: a finger went down, moved or lifted in this frame; two or more fingers are
  // down; and how much two fingers spread (the distance between them now over the
  // distance before, 1 without a pinch).
  bool touch = false;
  bool multi_touch = false;
  float pinch_zoom = 1.0f;
  double time = 0.0;  // monotonic seconds since the window opened
};

// Called once with a drawn frame: width, height, RGBA rows top to bottom.
using SnapshotHandler = std::function<void(int, int, std::vector<std::uint8_t>)>;

class Gui {
 public:
  using Clock = std::chrono::steady_clock;

  // `wake` must be safe to call from any thread: it breaks the window's idle wait.
  Gui(GuiPlatform* platform, std::function<void()> wake);
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;
  ~Gui();

  // The Gui of the current ImGui context (held in io.UserData), or null.
  static Gui* current();

  // --- repaints ------------------------------------------------------------------
  void request_repaint() { request_repaint_after(0.0); }
  // The earliest pending request wins.
  void request_repaint_after(double seconds);
  std::optional<Clock::time_point> repaint_deadline() const { return repaint_at_; }
  // The shell: a frame is starting; drops the request when it is due.
  void begin_frame(Clock::time_point now);
  // A copy of the wake-up that other threads may call.
  const std::function<void()>& waker() const { return wake_; }
  // --- typing held for a field to come: asked during a frame, it holds the keys and
  // characters typed after it (and whatever comes after them) until a frame no longer
  // asks, so that they reach the field once it opens; the window rests meanwhile until
  // something else comes or wakes it. A frame's start clears it.
  void hold_typing() { typing_held_ = true; }
  bool typing_held() const { return typing_held_; }

  // --- zoom: how many pixels one GUI point takes
  float zoom() const { return zoom_; }
  void set_zoom(float zoom) { zoom_ = zoom > 0 ? zoom : 1.0f; }
  // The display's own pixels per point (drawable size over window size); the window
  // sets it each frame, 1 when it reports none.
  float native_pixels_per_point() const { return native_ppp_; }
  void set_native_pixels_per_point(float ppp) { native_ppp_ = ppp > 0 ? ppp : 1.0f; }

  // --- styles ---------------------------------------------------------------------
  ImGuiStyle& style(bool dark) { return dark ? dark_style_ : light_style_; }
  bool dark() const { return dark_; }
  // Makes the light or the dark style the current one.
  void set_dark(bool dark);

  // --- fonts ----------------------------------------------------------------------
  // The baked font of the family nearest to `size` (never null once fonts exist).
  ImFont* font(FontFamily family, float size) const;
  void add_font(FontFamily family, float size, ImFont* font);
  // Pushes the font nearest to `size`, scaled to exactly `size`.
  void push_font(FontFamily family, float size);
  // Pushes this font (of any atlas) scaled to exactly `size`.
  void push_font(ImFont* font, float size);
  void pop_font();

  // --- textures -------------------------------------------------------------------
  Texture load_texture(std::string name, int width, int height, const std::uint8_t* rgba);

  // --- the window -----------------------------------------------------------------
  FrameInput& input() { return input_; }
  const FrameInput& input() const { return input_; }
  GuiPlatform& platform() { return *platform_; }
  // Asks the window to close at the end of this frame.
  void close() { close_ = true; }
  // Keeps the window open although it was asked to close in this frame.
  void cancel_close() { cancel_close_ = true; }
  bool close_asked() const { return close_; }
  bool close_cancelled() const { return cancel_close_; }
  void clear_close_flags() { close_ = cancel_close_ = false; }

  // --- snapshots ------------------------------------------------------------------
  // The handler receives the next drawn frame.
  void request_snapshot(SnapshotHandler handler);
  std::vector<SnapshotHandler> take_snapshot_requests();
  bool snapshot_wanted() const { return !snapshots_.empty(); }

  // --- the automation harness's queued input ---------------------------------------
  std::vector<InjectedEvent>& automation_events() { return automation_events_; }

 private:
  GuiPlatform* platform_;
  std::function<void()> wake_;
  std::optional<Clock::time_point> repaint_at_;
  ImGuiStyle light_style_, dark_style_;
  bool dark_ = false;
  float zoom_ = 1.0f;
  float native_ppp_ = 1.0f;
  std::map<FontFamily, std::map<float, ImFont*>> fonts_;
  std::vector<float> pushed_scales_;
  FrameInput input_;
  bool close_ = false, cancel_close_ = false;
  bool typing_held_ = false;
  std::vector<SnapshotHandler> snapshots_;
  std::vector<InjectedEvent> automation_events_;
};

}  // namespace norvane
