/*
 * Keeps the GUI's state between frames and ties it to the ImGui context through io.UserData, which
 * is how drawing code finds it, so a context must be current when a Gui is made. Textures and
 * fonts go through it: a texture frees itself through the platform with its last copy, and font
 * pushes and pops must pair up.
 */
#include "ui/gui.h"

#include <cmath>

namespace norvane {

const std::string& Texture::name() const {
  static const std::string none;
  return handle_ ? handle_->name : none;
}

Texture::Handle::~Handle() {
  // The platform is held as a plain pointer, so it must outlive the last copy of the texture.
  if (platform && id) platform->free_texture(id);
}

Gui::Gui(GuiPlatform* platform, std::function<void()> wake) : platform_(platform), wake_(std::move(wake)) {
  ImGui::GetIO().UserData = this;
  ImGui::StyleColorsLight(&light_style_);
  ImGui::StyleColorsDark(&dark_style_);
}

Gui::~Gui() {
  // The context may be gone by now, or belong to another Gui, whose pointer must stay.
  if (ImGui::GetCurrentContext() && ImGui::GetIO().UserData == this) ImGui::GetIO().UserData = nullptr;
}

Gui* Gui::current() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  return static_cast<Gui*>(ImGui::GetIO().UserData);
}

void Gui::request_repaint_after(double seconds) {
  // Written as a negation so that NaN, which fails any comparison, also becomes 0.
  if (!(seconds > 0.0)) seconds = 0.0;
  auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  if (!repaint_at_ || at < *repaint_at_) repaint_at_ = at;
}

void Gui::begin_frame(Clock::time_point now) {
  // A request still in the future survives this frame.
  if (repaint_at_ && *repaint_at_ <= now) repaint_at_.reset();
  typing_held_ = false;
}

void Gui::set_dark(bool dark) {
  dark_ = dark;
  ImGui::GetStyle() = dark ? dark_style_ : light_style_;
}

ImFont* Gui::font(FontFamily family, float size) const {
  auto it = fonts_.find(family);
  if (it == fonts_.end() || it->second.empty()) {
    // Goes one level deep at most, since Proportional itself falls back to the atlas's first font.
    if (family != FontFamily::Proportional) return font(FontFamily::Proportional, size);
    return ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
  }
  ImFont* best = nullptr;
  float best_gap = 0;
  for (const auto& [baked, f] : it->second) {
    float gap = std::fabs(baked - size);
    // Sizes come in ascending order and only a smaller gap wins, so a tie goes to the smaller
    // font: 12 and 16 baked, 14 asked, gives 12.
    if (!best || gap < best_gap) best = f, best_gap = gap;
  }
  return best;
}

void Gui::add_font(FontFamily family, float size, ImFont* font) { fonts_[family][size] = font; }

void Gui::push_font(FontFamily family, float size) {
  ImFont* f = font(family, size);
  push_font(f ? f : ImGui::GetFont(), size);
}

void Gui::push_font(ImFont* f, float size) {
  ImGui::PushFont(f);
  pushed_scales_.push_back(f->Scale);
  // A font baked at 16 and asked for at 14 gets scale 0.875. The scale belongs to the shared font,
  // hence the old one saved above.
  f->Scale = size / f->FontSize;
  ImGui::PushFont(f);  // again, so the new scale takes effect in the current window
}

void Gui::pop_font() {
  // Undoes the second push; the first keeps the same font current, so its scale can be put back
  // before the last pop returns to the font before.
  ImGui::PopFont();
  ImFont* f = ImGui::GetFont();
  if (!pushed_scales_.empty()) {
    f->Scale = pushed_scales_.back();
    pushed_scales_.pop_back();
  }
  ImGui::PopFont();
}

Texture Gui::load_texture(std::string name, int width, int height, const std::uint8_t* rgba) {
  Texture t;
  ImTextureID id = platform_ ? platform_->create_texture(width, height, rgba) : ImTextureID{};
  if (!id) return t;
  t.handle_ = std::make_shared<Texture::Handle>();
  t.handle_->platform = platform_;
  t.handle_->id = id;
  t.handle_->width = width;
  t.handle_->height = height;
  t.handle_->name = std::move(name);
  return t;
}

void Gui::request_snapshot(SnapshotHandler handler) {
  snapshots_.push_back(std::move(handler));
  // An idle window would otherwise draw no frame to take the picture from.
  request_repaint();
}

std::vector<SnapshotHandler> Gui::take_snapshot_requests() {
  std::vector<SnapshotHandler> out;
  out.swap(snapshots_);
  return out;
}

}  // namespace norvane
