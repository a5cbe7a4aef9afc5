// The images and text runs of a page of the current version, as the edit-operation
// core lists them: the document is parsed once per edit version on the PDF thread,
// each page listed there the first time it is asked for. The window asks and looks
// again on a later frame; outside the window (automation, self-test) the answer is
// waited for.
#pragma once

#include <cstdint>
#include <vector>

#include "images_placements.h"
#include "modes/edit/edit_doc.h"

namespace norvane {

using TextRun = core::PageObjects::TextRun;

// The page's objects at the document's current edit version, once they are in: null
// when the document can't be read by the core or the page can't be listed; none while
// they are being listed (the listing is asked for on the first call, and once the
// document's queued changes are in).
std::optional<PageObjectsRef> edit_page_objects_when_ready(EditDocRef doc, std::uint64_t page);
// The same, null while they are being listed.
PageObjectsRef edit_page_objects(EditDocRef doc, std::uint64_t page);

// How many bytes of listed pages a document's Edit mode keeps: a page with many runs
// takes some 100 bytes a run, so this holds a few hundred ordinary pages.
inline constexpr std::uint64_t kPageObjectsCacheBytes = std::uint64_t{16} << 20;
// The pages asked for among the last this many asks are kept past that bound: the
// pages in view are asked for every frame, and letting one go would list it again and
// again.
inline constexpr std::uint64_t kPageObjectsRecentAsks = 16;
// Keeps `objects` as page `page`'s listing in `cache`, letting go of the pages unused
// longest while the kept ones pass kPageObjectsCacheBytes (the newest, and those asked
// for recently, are kept); gives `objects` back.
PageObjectsRef page_objects_keep(PageObjectsCache& cache, std::uint64_t page, PageObjectsRef objects);
// What a listing takes in memory, roughly.
std::uint64_t page_objects_bytes(const PageObjectsRef& objects);

// Whether Edit mode waits for what it asks of the PDF thread: outside the window.
bool edit_waits(const EditDocRef& doc);

// Puts the runs of one line in line order: ascending origin x in the total order of
// numbers, runs of equal x keeping their order.
void edit_line_order(std::vector<const TextRun*>& runs);

}  // namespace norvane
