// Damaged documents: where PDFium counts a page but cannot load it, the page is drawn as a
// stand-in that says so (pdf/render.h); when the core's library can read the file and
// PDFium loads the pages of its rewritten copy, a repair is offered, made in place as one
// undo step that marks the document changed, so the person decides whether to save it
// over the damaged file. A page tree that loops back to a node above a kid has PDFium
// show the wrong pages though each loads: it is offered the same repair, which lists
// the pages the tree holds, each once, in order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace norvane {

struct AppShared;
struct Doc;

// What the window knows of a repair of the document.
struct RepairOffer {
  std::uint64_t checked_version = 0;  // the edit version whose failed pages were checked (0: none)
  bool offered = false;               // repairing makes those pages load
  // Whether the page tree loops is read once per version on the PDF thread, after the
  // version's pages on screen are drawn, so that opening a long file never waits for it.
  std::uint64_t tree_version = 0;     // the version whose page tree walk was asked for
  std::shared_ptr<void> tree_answer;  // its answer, while it is on its way
};

// What the banner says of the damage.
inline constexpr std::string_view kDamagedPageText = "This page is damaged, but the PDF can be repaired.";
inline constexpr std::string_view kDamagedPageTreeText =
    "This PDF’s page list is damaged, but the PDF can be repaired.";

// The sentence said once a damaged file has been repaired.
inline constexpr std::string_view kRepairedText =
    "This PDF was damaged and has been repaired. Save it to keep the repair.";

// Per frame: once pages of the document's current version have failed to load, or its
// page tree loops, checks once on the PDF thread whether a repair makes them load from
// a tree that no longer loops.
// `pages_drawn`: the pages on screen of the current version are drawn.
void doc_repair_poll(AppShared& app, Doc& doc, bool pages_drawn);

// A repair is offered for this page (it failed to load, or the page tree loops, and a
// repair mends it).
bool doc_repair_offered(const Doc& doc, std::uint64_t page);
// The same, with what the banner says of the damage: kDamagedPageText for a page that
// failed to load, else kDamagedPageTreeText.
std::optional<std::string_view> doc_repair_offer_text(const Doc& doc, std::uint64_t page);

// Repairs the document in place as one step named "Repair"; the status line then says
// kRepairedText, or why it couldn't be done.
void doc_repair_start(AppShared& app, Doc& doc);

}  // namespace norvane
