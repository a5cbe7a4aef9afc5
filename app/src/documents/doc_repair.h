// Damaged documents: where PDFium counts a page but cannot load it, the page is drawn as a
// stand-in that says so (pdf/render.h); when the core's library can read the file and
// PDFium loads the pages of its rewritten copy, a repair is offered, made in place as one
// undo step that marks the document changed, so the person decides whether to save it
// over the damaged file.
#pragma once

#include <cstdint>
#include <string_view>

namespace norvane {

struct AppShared;
struct Doc;

// What the window knows of a repair of the document.
struct RepairOffer {
  std::uint64_t checked_version = 0;  // the edit version whose failed pages were checked (0: none)
  bool offered = false;               // repairing makes those pages load
};

// The sentence said once a damaged file has been repaired.
inline constexpr std::string_view kRepairedText =
    "This PDF was damaged and has been repaired. Save it to keep the repair.";

// Per frame: once pages of the document's current version have failed to load, checks
// once on the PDF thread whether a repair makes them load.
void doc_repair_poll(AppShared& app, Doc& doc);

// A repair is offered for this page (it failed to load and a repair makes it load).
bool doc_repair_offered(const Doc& doc, std::uint64_t page);

// Repairs the document in place as one step named "Repair"; the status line then says
// kRepairedText, or why it couldn't be done.
void doc_repair_start(AppShared& app, Doc& doc);

}  // namespace norvane
