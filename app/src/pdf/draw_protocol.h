// The messages between the PDF thread and its drawing process, each one frame over
// their socket (platform/child_process.h), numbers little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "base/expected.h"
#include "pdf/pdfium.h"
#include "pdf/worker.h"
#include "platform/child_process.h"

namespace norvane {

// The first message to a drawing or work process: 'L', with the sealed in-memory copy of
// the PDFium library the program checked and loaded as the frame's descriptor (none
// when it has none): the process loads those bytes as they are, without reading and
// comparing its own copy again.
inline constexpr std::uint8_t kLibraryMessage = 'L';

// Sends the library message; false when the process is gone.
inline bool send_library(int sock) {
  const std::uint8_t m = kLibraryMessage;
  return platform::send_frame(sock, std::span<const std::uint8_t>(&m, 1), pdfium_library_fd());
}

// In the process: reads the library message and sets PDFium up with it. None when the
// first message is not that one.
inline std::optional<Expected<const Pdfium*>> receive_library() {
  std::optional<platform::Frame> frame = platform::recv_frame(platform::kChildSocketFd);
  if (!frame || frame->bytes.size() != 1 || frame->bytes[0] != kLibraryMessage) return std::nullopt;
  if (frame->fd.get() < 0) return pdfium_load();
  return pdfium_load_handed(frame->fd.release());
}

// The argument that starts the program as a drawing process.
inline constexpr const char* kDrawProcessArg = "--draw-process";

// To the process: 'O' opens the document whose bytes come as the frame's descriptor, in
// place of the one open before; 'K' loads a page of it (its index, 8 bytes), ahead of
// its drawing, and answers nothing; 'D' draws a request of that document; 'T' reads a
// page's text and links (its index, 8 bytes); 'C' reads its characters' codes alone (its
// index, 8 bytes). From it, for each 'D': 'P' the pixels (the frame's descriptor,
// width × height × 4 bytes), then one byte, 1 when the page didn't load and a stand-in
// says so; for each 'T': 'R' the reading (the frame's descriptor, page_reading_encode's
// bytes; empty lists when the page didn't load); for each 'C': 'U' the codes (page_codes_encode's
// bytes, after the 'U' when they are at most kInlineCodesBytes, else as the frame's
// descriptor); for any: 'F' nothing could be drawn or read;
// 'M' memory ran out.
// The codes an answer carries in its own frame, past which they come as a descriptor: a
// page of text holds a few thousand characters, and an in-memory file for each would
// cost more than reading it.
inline constexpr std::size_t kInlineCodesBytes = 256u << 10;

enum class DrawMessage : std::uint8_t {
  Open = 'O',
  Load = 'K',
  Draw = 'D',
  Read = 'T',
  ReadCodes = 'C',
  Pixels = 'P',
  Reading = 'R',
  Codes = 'U',
  Failed = 'F',
  NoMemory = 'M'
};

// A message that names one page: its kind, then the page's index.
inline std::vector<std::uint8_t> page_message_encode(DrawMessage kind, std::uint64_t page) {
  std::vector<std::uint8_t> m(9);
  m[0] = static_cast<std::uint8_t>(kind);
  for (int i = 0; i < 8; ++i) m[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(page >> (8 * i));
  return m;
}

// The page a message of that kind names; none when it is no such message.
inline std::optional<std::uint64_t> page_message_decode(DrawMessage kind, std::span<const std::uint8_t> m) {
  if (m.size() != 9 || m[0] != static_cast<std::uint8_t>(kind)) return std::nullopt;
  std::uint64_t page = 0;
  for (int i = 0; i < 8; ++i) page |= std::uint64_t{m[1 + static_cast<std::size_t>(i)]} << (8 * i);
  return page;
}

inline std::vector<std::uint8_t> draw_message_encode(const RenderRequest& r) {
  std::vector<std::uint8_t> out(1 + 8 + 5 * 4);
  out[0] = static_cast<std::uint8_t>(DrawMessage::Draw);
  std::size_t at = 1;
  auto put = [&](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out[at++] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(r.page, 8);
  put(r.zoom, 4);
  put(r.x, 4);
  put(r.y, 4);
  put(r.width, 4);
  put(r.height, 4);
  return out;
}

// The request a 'D' message carries (document, version and Dark Pages are the PDF
// thread's own business); none when it is no such message.
inline std::optional<RenderRequest> draw_message_decode(std::span<const std::uint8_t> m) {
  if (m.size() != 1 + 8 + 5 * 4 || m[0] != static_cast<std::uint8_t>(DrawMessage::Draw)) return std::nullopt;
  std::size_t at = 1;
  auto get = [&](int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{m[at++]} << (8 * i);
    return v;
  };
  RenderRequest r;
  r.page = get(8);
  r.zoom = static_cast<std::uint32_t>(get(4));
  r.x = static_cast<std::uint32_t>(get(4));
  r.y = static_cast<std::uint32_t>(get(4));
  r.width = static_cast<std::uint32_t>(get(4));
  r.height = static_cast<std::uint32_t>(get(4));
  return r;
}

// The drawing process's whole life: reads messages from the socket on
// platform::kChildSocketFd until it closes, and answers them. Its exit status.
int draw_process_main();

}  // namespace norvane
