/*
 * Turns stored signatures into drawable textures through a cache keyed by id, one map per thread.
 * A lookup reuses an entry, adds the texture to one made earlier without a GUI, or reads the
 * picture and stores both; a failed read is not stored.
 */
#include "modes/fill/sig_texture.h"

#include <map>

#include "modes/fill/sig_store.h"

namespace norvane {

namespace {
std::map<std::string, SigTexture, std::less<>>& texture_cache() {
  thread_local std::map<std::string, SigTexture, std::less<>> cache;
  return cache;
}
}  // namespace

Texture picture_texture(Gui* gui, std::string name, const RgbaPicture& picture) {
  if (!gui || picture.width == 0 || picture.height == 0) return {};
  return gui->load_texture(std::move(name), static_cast<int>(picture.width), static_cast<int>(picture.height),
                           picture.pixels.data());
}

std::optional<SigTexture> sig_texture(Gui* gui, const Sig& sig) {
  auto& cache = texture_cache();
  if (auto it = cache.find(sig.id); it != cache.end()) {
    // An entry made without a GUI gets its texture here from the picture it kept, so the file is
    // not read again.
    if (it->second.texture || !gui) return it->second;
    it->second.texture = picture_texture(gui, "sig-" + sig.id, *it->second.picture);
    return it->second;
  }
  auto picture = sig_load_image(sig);
  if (!picture) return std::nullopt;
  auto shared = std::make_shared<const RgbaPicture>(std::move(*picture));
  SigTexture t{picture_texture(gui, "sig-" + sig.id, *shared), shared};
  cache.emplace(sig.id, t);
  return t;
}

void sig_textures_release() { texture_cache().clear(); }

void sig_texture_forget(std::string_view id) {
  auto& cache = texture_cache();
  if (auto it = cache.find(id); it != cache.end()) cache.erase(it);
}

}  // namespace norvane
