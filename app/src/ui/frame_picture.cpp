/*
 * Folds the values that decide a frame's pixels into one 64-bit number by feeding them in a fixed
 * order through a running mix. The framebuffer, clear colour and texture count go first, then the
 * display rectangle, then the draw lists with their vertices, indices and commands. Texture ids
 * and callback pointers go in as raw numbers, so results compare only within one run of the
 * program.
 */
#include "ui/frame_picture.h"

#include <cstring>
#include <initializer_list>

#include <imgui.h>

namespace norvane {

namespace {

// A 64-bit mix of words and byte runs: fast over the draw lists' vertices (tens of
// thousands a frame), and with no chance worth a thought of two pictures meeting.
class PictureMix {
 public:
  void word(std::uint64_t w) {
    h_ ^= w * 0xff51afd7ed558ccdull;
    // Multiplying carries bits only upwards; the rotation brings the high ones down again, so the
    // next word meets a fully stirred state and order counts.
    h_ = ((h_ << 27) | (h_ >> 37)) * 0xc4ceb9fe1a85ec53ull + 0x52dce729u;
  }
  // Mixes the exact bit pattern, so 0.0f and -0.0f differ although they compare equal.
  void number(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    word(bits);
  }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p + i, 8);
      word(w);
    }
    std::uint64_t tail = 0;
    if (i < n) std::memcpy(&tail, p + i, n - i);
    // The last 0 to 7 bytes, padded with zeros; the length after them tells a run from the same
    // run with zeros added. For n = 20: two full words, a 4-byte tail, then 20.
    word(tail);
    word(n);
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0x9e3779b97f4a7c15ull;
};

}  // namespace

std::uint64_t frame_picture(const ImDrawData& data, int framebuffer_width, int framebuffer_height,
                            const float (&clear)[4], std::uint64_t textures_made) {
  PictureMix m;
  m.word(static_cast<std::uint64_t>(static_cast<std::uint32_t>(framebuffer_width)) << 32 |
         static_cast<std::uint32_t>(framebuffer_height));
  for (float c : clear) m.number(c);
  m.word(textures_made);
  for (float v : {data.DisplayPos.x, data.DisplayPos.y, data.DisplaySize.x, data.DisplaySize.y, data.FramebufferScale.x,
                  data.FramebufferScale.y})
    m.number(v);
  m.word(static_cast<std::uint64_t>(data.CmdListsCount));
  for (int i = 0; i < data.CmdListsCount; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    m.bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    m.bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    m.word(static_cast<std::uint64_t>(list.CmdBuffer.Size));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (float v : {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w}) m.number(v);
      m.word(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      m.word(cmd.VtxOffset);
      m.word(cmd.IdxOffset);
      m.word(cmd.ElemCount);
      m.word(reinterpret_cast<std::uintptr_t>(cmd.UserCallback));
      m.word(reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData));
    }
  }
  return m.value();
}

}  // namespace norvane
