// Signature pictures ready to draw: the GUI texture and the picture itself, made once
// per signature and kept for the window's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/rgba_picture.h"
#include "ui/gui.h"

namespace norvane {

struct Sig;

struct SigTexture {
  Texture texture;         // empty without a GUI context
  RgbaPictureRef picture;  // never null
};

// A texture of the picture under the name (none without a GUI context).
Texture picture_texture(Gui* gui, std::string name, const RgbaPicture& picture);

// The signature's picture from the cache, or read and made now; none while its file
// can't be read (tried again on the next call).
std::optional<SigTexture> sig_texture(Gui* gui, const Sig& sig);

// Drops what the cache holds for the id.
void sig_texture_forget(std::string_view id);

// Drops every texture of the cache: the window calls it before its GUI context goes,
// since the cache itself lasts until the thread ends.
void sig_textures_release();

}  // namespace norvane
