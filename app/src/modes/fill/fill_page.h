// Fill & Sign on the page: the pointer input over the pages (the typing box over a
// text field, the list of a choice field, clicks on fields) and the marks drawn over
// the form fields.
#pragma once

#include "modes/fill/fill_fields.h"
#include "ui/theme.h"
#include "view/view_frame.h"

namespace norvane {

struct AppShared;
struct Doc;

// The page view's Fill & Sign input of one frame: true when it took a click on a page.
bool fill_page_input(AppShared& shared, Doc& doc, const PageArea& area, const AreaResponse& response);

// The marks over the fields of the laid-out pages: a tinted box with an underline per
// fillable field, brighter under the pointer with the Fill tool.
void fill_overlays(AppShared& shared, Doc& doc, const PageArea& area);

// The marks' colours (premultiplied), normal pages or Dark Pages.
struct FieldMarkColours {
  Rgba plain, hover, underline;
};
const FieldMarkColours& field_mark_colours(bool dark_pages);

}  // namespace norvane
