// The images and text runs of a page of the current version, as the edit-operation
// core lists them: the document is parsed once per edit version on the PDF thread,
// each page listed the first time it is asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "images_placements.h"
#include "modes/edit/edit_doc.h"

namespace norvane {

using TextRun = core::PageObjects::TextRun;

// The page's objects at the document's current edit version; null when the document
// can't be read by the core or the page can't be listed (asked again, it is tried
// again).
PageObjectsRef edit_page_objects(EditDocRef doc, std::uint64_t page);

// Puts the runs of one line in line order: ascending origin x in the total order of
// numbers, runs of equal x keeping their order.
void edit_line_order(std::vector<const TextRun*>& runs);

}  // namespace norvane
