#include "shell/shell.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/window_wake.h"
#include "modes/fill/sig_texture.h"
#include "platform/key_modifiers.h"
#include "platform/terminate_signal.h"
#include "platform/title_bar.h"
#include "shell/app.h"
#include "shell/app_main.h"
#include "shell/input_trickle.h"
#include "shell/keys.h"
#include "shell/startup_phases.h"
#include "ui/app_icon.h"
#include "ui/fonts.h"
#include "ui/frame_picture.h"
#include "ui/gui.h"
#include "ui/theme.h"

namespace norvane {

namespace {

using Clock = std::chrono::steady_clock;

// Frames drawn after an input event before the loop waits again, so ImGui settles
// (hover, popups that open on the next frame).
constexpr int kSettleFrames = 3;

// The window's largest side, whatever the displays.
constexpr int kLargestWindowSide = 16000;
// The window's size at start, and the least it may be made.
constexpr int kStartWidth = 1280, kStartHeight = 800;
constexpr int kLeastWidth = 640, kLeastHeight = 420;

// On a screen whose usable part is smaller than the window's start size, the window
// takes that part (never less than its least size), centred on it: centred at its full
// size it would reach past the screen's edges, its bars out of sight.
void fit_to_display(SDL_Window* window) {
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect usable{};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const int fit_w = std::max(kLeastWidth, std::min(w, usable.w));
  const int fit_h = std::max(kLeastHeight, std::min(h, usable.h));
  if (fit_w == w && fit_h == h) return;
  SDL_SetWindowSize(window, fit_w, fit_h);
  SDL_SetWindowPosition(window, usable.x + std::max(0, (usable.w - fit_w) / 2),
                        usable.y + std::max(0, (usable.h - fit_h) / 2));
}

// The most frames of the start drawn without waiting for the display's refresh.
constexpr std::size_t kFramesWithoutVsync = 30;

class SdlPlatform final : public GuiPlatform {
 public:
  explicit SdlPlatform(SDL_Window* window) : window_(window) {}

  ImTextureID create_texture(int width, int height, const std::uint8_t* rgba) override {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    if (!tex) return ImTextureID{};
    ++textures_made_;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
  }

  // How many textures were made so far: a new one may have a freed one's name.
  std::uint64_t textures_made() const { return textures_made_; }

  void free_texture(ImTextureID texture) override {
    GLuint tex = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture));
    glDeleteTextures(1, &tex);
  }

  InnerSizeRange inner_size_range() override {
    const float zoom = current_zoom();
    const PixelRange r = pixel_range();
    return {ImVec2(static_cast<float>(r.least_w) / zoom, static_cast<float>(r.least_h) / zoom),
            ImVec2(static_cast<float>(r.most_w) / zoom, static_cast<float>(r.most_h) / zoom)};
  }

  void set_inner_size(float width, float height) override {
    const float zoom = current_zoom();
    if (!std::isfinite(width * zoom) || !std::isfinite(height * zoom)) return;
    const PixelRange r = pixel_range();
    const int w = static_cast<int>(
        std::lround(std::clamp(width * zoom, static_cast<float>(r.least_w), static_cast<float>(r.most_w))));
    const int h = static_cast<int>(
        std::lround(std::clamp(height * zoom, static_cast<float>(r.least_h), static_cast<float>(r.most_h))));
    SDL_SetWindowSize(window_, w, h);
  }

  void set_full_screen(bool on) override { SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }

  void set_title_bar_dark(bool dark) override { platform::set_title_bar_dark(window_, dark); }

 private:
  struct PixelRange {
    int least_w = 1, least_h = 1, most_w = kLargestWindowSide, most_h = kLargestWindowSide;
  };

  static float current_zoom() { return Gui::current() ? Gui::current()->zoom() : 1.0f; }

  // The window's inner sizes in the screen's units: its minimum, up to the usable part
  // of the display it is on less the window's frame (the whole display when the
  // desktop doesn't say).
  PixelRange pixel_range() const {
    PixelRange r;
    SDL_GetWindowMinimumSize(window_, &r.least_w, &r.least_h);
    SDL_Rect usable{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
      int top = 0, left = 0, bottom = 0, right = 0;
      if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
      r.most_w = std::min(r.most_w, usable.w - left - right);
      r.most_h = std::min(r.most_h, usable.h - top - bottom);
    }
    r.least_w = std::max(r.least_w, 1);
    r.least_h = std::max(r.least_h, 1);
    r.most_w = std::max(r.most_w, r.least_w);
    r.most_h = std::max(r.most_h, r.least_h);
    return r;
  }

  SDL_Window* window_;
  std::uint64_t textures_made_ = 0;
};

// The pixels of the frame just drawn: RGBA, rows top to bottom.
std::vector<std::uint8_t> read_frame(int width, int height) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  std::vector<std::uint8_t> out(rows.size());
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(&out[static_cast<std::size_t>(y) * stride], &rows[static_cast<std::size_t>(height - 1 - y) * stride],
                stride);
  return out;
}

// The renderer uploads the font atlas as RGBA, though all but its alpha is white: the
// same texture is given again with one channel, read back as white with that alpha,
// which holds a quarter of the memory. Kept as it is where the atlas has colours or the
// context cannot give a channel's value in place of another (before GL 3.3).
void font_texture_to_one_channel(ImFontAtlas& atlas) {
  if (atlas.TexPixelsUseColors || !atlas.TexPixelsAlpha8 || atlas.TexWidth <= 0 || atlas.TexHeight <= 0) return;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 3 || (major == 3 && minor < 3)) return;
  const GLuint tex = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(atlas.TexID));
  if (!tex) return;
  GLint previous = 0, alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.TexWidth, atlas.TexHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
               atlas.TexPixelsAlpha8);
  const GLint white_with_alpha[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

struct SdlSession {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ~SdlSession() {
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// What the frame just drawn left of the text fields: a field asked to take the focus
// (SetKeyboardFocusHere, Tab) becomes active in the next frame.
InputTrickle::Focus text_focus() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  constexpr ImGuiNavMoveFlags kFocus = ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi;
  InputTrickle::Focus focus;
  focus.requested = (g.NavMoveSubmitted && (g.NavMoveFlags & kFocus) != 0) || g.NavNextActivateId != 0;
  focus.field_ready = g.ActiveId != 0 && g.ActiveIdIsAlive == g.ActiveId && g.ActiveId == g.InputTextState.ID;
  if (focus.field_ready) focus.field = g.ActiveId;
  return focus;
}

bool has_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

int fail(const std::string& why) {
  show_fatal_error(fmt::format("Norvane couldn’t start: {}", why).c_str());
  return 1;
}

}  // namespace

int run_window(PendingWorker pending, std::vector<std::string> files, Clock::time_point launch,
               bool& pdf_thread_stuck) {
  // The fonts are read (or baked) into an atlas of their own while the window is made;
  // the ImGui context is made with that atlas once it is ready.
  std::unique_ptr<ImFontAtlas> atlas = std::make_unique<ImFontAtlas>();
  std::future<std::vector<BakedFont>> fonts = std::async(std::launch::async, [a = atlas.get()] {
    std::vector<BakedFont> baked = prepare_fonts(*a);
    // The renderer uploads the atlas as RGBA: the conversion is done here too.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    a->GetTexDataAsRGBA32(&pixels, &width, &height);
    return baked;
  });
  // The PDF thread, once its set-up ended. A set-up failure is what is shown, before
  // any failure of the window's own.
  std::unique_ptr<PdfWorker> worker;
  auto take_worker = [&]() -> std::optional<std::string> {
    if (!pending.valid()) return std::nullopt;
    auto spawned = pending.get();
    if (!spawned) return std::move(spawned.error());
    worker = std::move(*spawned);
    return std::nullopt;
  };
  auto fail_start = [&](const std::string& why) {
    if (auto pdfium_error = take_worker()) {
      show_fatal_error(pdfium_error->c_str());
      return 1;
    }
    worker.reset();
    return fail(why);
  };

  system_theme_prefetch();
  SDL_SetHint(SDL_HINT_APP_NAME, "Norvane");
  SDL_SetHint("SDL_VIDEO_X11_WMCLASS", "Tovrin.NorvaneApp");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

  // With no display named, SDL's own start fails and its video drivers complain on the
  // way: PDFium's answer is waited for first, so that its error is the one told.
  if (!has_env("DISPLAY") && !has_env("WAYLAND_DISPLAY")) {
    if (auto pdfium_error = take_worker()) {
      show_fatal_error(pdfium_error->c_str());
      return 1;
    }
  }
  SdlSession sdl;
  const int sdl_init = SDL_Init(SDL_INIT_VIDEO);
  startup_phase("SDL");
  if (sdl_init != 0) return fail_start(SDL_GetError());
  // SDL turns SIGTERM into a quit event; the close that follows asks nothing.
  platform::watch_terminate_signal();
  // SDL falls back to its offscreen driver when there is no display; a window nobody
  // can see is no window, unless that driver was asked for.
  if (const char* driver = SDL_GetCurrentVideoDriver();
      !std::getenv("SDL_VIDEODRIVER") && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
    return fail_start("No available video device");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  // Made hidden: it shows once PDFium is known to be there.
  sdl.window =
      SDL_CreateWindow("Norvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kStartWidth, kStartHeight,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!sdl.window) return fail_start(SDL_GetError());
  startup_phase("window");
  SDL_SetWindowMinimumSize(sdl.window, kLeastWidth, kLeastHeight);
  SDL_SetWindowMaximumSize(sdl.window, kLargestWindowSide, kLargestWindowSide);
  fit_to_display(sdl.window);
  {
    auto icon = app_icon_rgba(64);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 64, 64, 32, 64 * 4, SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(sdl.window, s);
      SDL_FreeSurface(s);
    }
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  platform::take_key_modifiers_from_display();

  sdl.gl = SDL_GL_CreateContext(sdl.window);
  if (!sdl.gl) return fail_start(SDL_GetError());
  SDL_GL_MakeCurrent(sdl.window, sdl.gl);
  // No wait for the display's refresh until the first page is drawn (see below).
  SDL_GL_SetSwapInterval(0);
  startup_phase("GL");

  if (auto pdfium_error = take_worker()) {
    show_fatal_error(pdfium_error->c_str());
    return 1;
  }

  // Other threads (answers, the PDF thread's repaint requests) wake the loop with this
  // event. One waits in the queue at most: the flag is cleared when the loop takes it,
  // before the frame looks at what came, so an answer sent after that pushes another.
  const Uint32 wake_event = SDL_RegisterEvents(1);
  auto wake_queued = std::make_shared<std::atomic<bool>>(false);

  const std::vector<BakedFont> baked = fonts.get();
  startup_phase("fonts");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext(atlas.get());
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

  SdlPlatform platform(sdl.window);
  {
    Gui gui(&platform, [wake_event, wake_queued] {
      if (wake_queued->exchange(true)) return;
      SDL_Event e{};
      e.type = wake_event;
      // Not queued (a full queue): the next wake-up tries again.
      if (SDL_PushEvent(&e) != 1) wake_queued->store(false);
    });
    ImGui_ImplSDL2_InitForOpenGL(sdl.window, sdl.gl);
    ImGui_ImplOpenGL3_Init("#version 150");
    gui.input().keys_recorded = true;  // the keyboard commands read the key-downs handled below
    system_theme_watch(gui.waker());
    set_window_wake(gui.waker());

    std::unique_ptr<AppState> app = app_new(gui, baked, std::move(worker), std::move(files), launch);
    SDL_ShowWindow(sdl.window);
    startup_phase("shown");
    const Clock::time_point opened = Clock::now();
    int settle = kSettleFrames;
    bool close_next = false;
    // The picture on screen (frame_picture), and whether the window was shown, uncovered,
    // resized or otherwise changed since it was drawn.
    std::optional<std::uint64_t> shown_picture;
    bool window_changed = true;
    static constexpr const char* kFrameNames[] = {"frame 1", "frame 2", "frame 3", "frame 4"};
    std::size_t frames = 0;
    bool vsync = false;
    const Uint32 window_id = SDL_GetWindowID(sdl.window);

    // Where the window's own pointer events last put the pointer, in window points; none
    // once it has left the window with no button held. Some X servers (a virtual display,
    // XWayland) keep the global pointer position the backend reads stale while a button
    // is held, so a drag would never see the pointer move; the events are always right.
    std::optional<ImVec2> pointer;

    // Fingers down, by id, at their last position in window pixels.
    std::map<SDL_FingerID, std::pair<float, float>> fingers;
    auto finger_at = [&](const SDL_TouchFingerEvent& f) {
      int w = 0, h = 0;
      SDL_GetWindowSize(sdl.window, &w, &h);
      return std::pair<float, float>(f.x * static_cast<float>(w), f.y * static_cast<float>(h));
    };
    auto spread = [&]() {
      auto a = fingers.begin(), b = std::next(a);
      return std::hypot(a->second.first - b->second.first, a->second.second - b->second.second);
    };

    // Events wait here until the frame that takes them (see InputTrickle).
    InputTrickle trickle;
    trickle.set_mods(static_cast<Uint16>(SDL_GetModState()));

    // Tab pressed with Ctrl, until it is let go: the keyboard commands switch tabs with it,
    // and the toolkit never sees it, so that its own Ctrl+Tab window switching never starts
    // (it would move the focus, and the keys after it, to another window when Ctrl is let go).
    bool ctrl_tab_down = false;

    auto handle = [&](SDL_Event& e) {
      if (e.type == wake_event) {
        wake_queued->store(false);
        // As many frames as after input: what the answer opens (a notice, a card) is
        // sized in its first frame and drawn in the next.
        settle = kSettleFrames;
        return;
      }
      if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.keysym.scancode == SDL_SCANCODE_TAB) {
        if (e.type == SDL_KEYUP)
          ctrl_tab_down = false;
        else if (e.key.keysym.mod & KMOD_CTRL)
          ctrl_tab_down = true;
      }
      ImGui_ImplSDL2_ProcessEvent(&e);
      if (ctrl_tab_down) io.KeysDown[SDL_SCANCODE_TAB] = false;
      settle = kSettleFrames;
      if (e.type == SDL_WINDOWEVENT) window_changed = true;
      if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        // The backend took the modifiers held now, which run ahead of the events still
        // waiting: the ones the key came with are the right ones.
        const Uint16 mod = e.key.keysym.mod;
        io.KeyCtrl = (mod & KMOD_CTRL) != 0;
        io.KeyShift = (mod & KMOD_SHIFT) != 0;
        io.KeyAlt = (mod & KMOD_ALT) != 0;
        io.KeySuper = (mod & KMOD_GUI) != 0;
      }
      switch (e.type) {
        case SDL_QUIT: gui.input().close_requested = true; break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == window_id)
            gui.input().close_requested = true;
          if (e.window.event == SDL_WINDOWEVENT_LEAVE && trickle.buttons() == 0) pointer.reset();
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) trickle.set_mods(static_cast<Uint16>(SDL_GetModState()));
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          pointer = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
          const Uint16 mod = trickle.mods();
          gui.input().button_mods = FrameInput::ButtonMods{(mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0};
          break;
        }
        case SDL_DROPFILE:
          if (e.drop.file) {
            gui.input().dropped.emplace_back(e.drop.file);
            SDL_free(e.drop.file);
          }
          break;
        case SDL_MOUSEMOTION:
          gui.input().pointer_moved = true;
          pointer = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
          gui.input().touch = true;
          // A pinch: the same two fingers moving apart or together.
          const float before = fingers.size() == 2 && fingers.count(e.tfinger.fingerId) ? spread() : 0.0f;
          if (e.type == SDL_FINGERUP)
            fingers.erase(e.tfinger.fingerId);
          else
            fingers[e.tfinger.fingerId] = finger_at(e.tfinger);
          if (e.type == SDL_FINGERMOTION && before > 1.0f && fingers.size() == 2)
            gui.input().pinch_zoom *= spread() / before;
          break;
        }
        case SDL_KEYDOWN: {
          const Uint16 mod = e.key.keysym.mod;
          gui.input().key_downs.push_back(FrameInput::KeyDown{logical_key(e.key.keysym.sym, e.key.keysym.scancode),
                                                              (mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0,
                                                              (mod & KMOD_ALT) != 0});
          break;
        }
        default: break;
      }
    };

    for (;;) {
      InputTrickle::Focus focus = text_focus();
      focus.field_awaited = gui.typing_held();
      // Idle: wait for an event, a wake-up or the earliest repaint asked for. Typing held
      // for a field that another thread's answer opens waits with the window at rest.
      if (settle == 0 && !close_next && (!trickle.pending() || (focus.field_awaited && trickle.typing_first()))) {
        auto deadline = gui.repaint_deadline();
        auto now = Clock::now();
        if (!deadline || *deadline > now) {
          int timeout = -1;
          if (deadline) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
            timeout = static_cast<int>(std::clamp<long long>(ms, 1, 3600 * 1000));
          }
          SDL_Event e;
          int got = timeout < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout);
          if (got) trickle.push(e);
        }
      }
      SDL_Event e;
      while (SDL_PollEvent(&e)) trickle.push(e);
      for (SDL_Event& taken : trickle.take_frame(focus, Clock::now())) handle(taken);
      if (close_next) gui.input().close_requested = true;
      gui.input().multi_touch = fingers.size() >= 2;
      close_next = false;

      auto frame_start = Clock::now();
      gui.begin_frame(frame_start);
      gui.input().time = std::chrono::duration<double>(frame_start - opened).count();
      std::vector<SnapshotHandler> snapshots = gui.take_snapshot_requests();

      ImGui_ImplOpenGL3_NewFrame();  // the first puts the font atlas on the GPU
      if (frames == 0) font_texture_to_one_channel(*io.Fonts);
      ImGui_ImplSDL2_NewFrame();
      if (pointer) io.MousePos = *pointer;
      // The buttons as the events taken so far left them: the backend read the system's
      // state, which runs ahead of events still waiting.
      io.MouseDown[ImGuiMouseButton_Left] = (trickle.buttons() & SDL_BUTTON_LMASK) != 0;
      io.MouseDown[ImGuiMouseButton_Right] = (trickle.buttons() & SDL_BUTTON_RMASK) != 0;
      io.MouseDown[ImGuiMouseButton_Middle] = (trickle.buttons() & SDL_BUTTON_MMASK) != 0;
      gui.set_native_pixels_per_point(io.DisplayFramebufferScale.x);
      if (float zoom = gui.zoom(); zoom != 1.0f) {
        io.DisplaySize = ImVec2(io.DisplaySize.x / zoom, io.DisplaySize.y / zoom);
        io.DisplayFramebufferScale = ImVec2(io.DisplayFramebufferScale.x * zoom, io.DisplayFramebufferScale.y * zoom);
        if (ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = ImVec2(io.MousePos.x / zoom, io.MousePos.y / zoom);
      }
      app_raw_input_hook(*app);
      ImGui::NewFrame();
      app_logic(*app);
      app_ui(*app);
      ImGui::Render();

      int fb_w = 0, fb_h = 0;
      SDL_GL_GetDrawableSize(sdl.window, &fb_w, &fb_h);
      const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
      const float clear_rgba[4] = {clear.x, clear.y, clear.z, 1.0f};
      // A frame whose picture is the one on screen is not drawn again (ui/frame_picture.h),
      // unless the window system may have lost it or a snapshot reads it.
      const std::uint64_t picture =
          frame_picture(*ImGui::GetDrawData(), fb_w, fb_h, clear_rgba, platform.textures_made());
      if (picture != shown_picture || window_changed || !snapshots.empty()) {
        glViewport(0, 0, fb_w, fb_h);
        glClearColor(clear_rgba[0], clear_rgba[1], clear_rgba[2], clear_rgba[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (!snapshots.empty()) {
          auto pixels = read_frame(fb_w, fb_h);
          for (auto& handler : snapshots) handler(fb_w, fb_h, pixels);
        }
        SDL_GL_SwapWindow(sdl.window);
        shown_picture = picture;
        window_changed = false;
      }
      if (frames < std::size(kFrameNames)) startup_phase(kFrameNames[frames]);
      ++frames;
      // The first frame put the font atlas on the GPU: its pixels (an alpha and an RGBA
      // copy, some tens of megabytes) are not needed on this side any more.
      if (frames == 1) io.Fonts->ClearTexData();
      // The frames of the start go out as soon as they are drawn; from the first page
      // drawn on (or with no document to wait for, or after a while) each waits for the
      // display's refresh.
      if (!vsync && (app->timing_reported || app->tabs.empty() || frames >= kFramesWithoutVsync)) {
        SDL_GL_SetSwapInterval(1);
        vsync = true;
      }

      bool asked = gui.input().close_requested;
      bool cancelled = gui.close_cancelled();
      close_next = gui.close_asked();
      gui.clear_close_flags();
      gui.input().close_requested = false;
      gui.input().pointer_moved = false;
      gui.input().button_mods.reset();
      gui.input().dropped.clear();
      gui.input().key_downs.clear();
      gui.input().touch = false;
      gui.input().pinch_zoom = 1.0f;
      if (asked && !cancelled) break;
      if (settle > 0) --settle;
    }

    if (app->shared.worker) {
      const auto busy = worker_busy(*app->shared.worker);
      pdf_thread_stuck = busy && busy->running >= std::chrono::seconds(3);
    }
    system_theme_watch({});
    set_window_wake({});
    app.reset();             // drops the PDF thread's handle, which stops the thread
    sig_textures_release();  // the signature pictures' textures go before the window
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
  }
  ImGui::DestroyContext();
  return 0;
}

}  // namespace norvane
