// Putting things onto a page in Fill & Sign: free text typed in a box, a tick, today's
// date and a kept signature. The tick, the date and the signature first float over the
// page as the placed item; writing the item or the text box is one batch of edit
// operations and one undo step ("Add Text", "Add Check", "Add Date", "Sign").
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "modes/fill/fill_fields.h"
#include "modes/fill/placed_item.h"
#include "ui/gui.h"

namespace norvane {

// Today's date as "March 5, 2026": the English month name, the day and the year.
std::string fill_date_text(const std::tm& local);
std::string fill_today_text();

// The batch that writes the text box's text (its end trimmed): one add_text in
// Helvetica, turned to read as the page is shown; none when it is blank.
std::optional<nlohmann::json> text_box_ops(const FillTextBox& box, const PageInfo& page);

// The batch that writes a placed date: one add_text, with "width" only when the item
// was stretched by more than 1.5 points.
nlohmann::json placed_text_ops(const PlacedItem& item, const std::string& text, const PageInfo& page);

// The matrix that maps a picture's unit square onto the placed item as drawn.
std::array<double, 6> placed_picture_matrix(const PlacedItem& item, const PageInfo& page);

// Ends the text box, writing its text when there is any. A text the core refuses
// (a character without a WinAnsi code) keeps its box and text, and the reason goes to
// the status line; answers whether the box is gone.
bool fill_commit_text(FillDocRef doc);

// Makes today's date the placed item, its left edge at x and its middle at y.
void fill_add_date(FillState& fill, std::uint64_t page, float x, float y);

// Makes a tick the placed item, centred on (x, y).
void fill_add_check(Gui* gui, FillState& fill, std::uint64_t page, float x, float y);

// Makes the signature's picture the placed item, centred on (x, y), at most 170
// points wide; false (with the status "That signature’s picture is missing.") when
// its picture can't be read.
bool fill_start_signature(FillDocRef doc, const Sig& sig, std::uint64_t page, float x, float y);

// Writes the placed item into the page and removes it; true when the edit was applied.
bool fill_commit_placed_item(FillDocRef doc);

// Makes the signature the picked one (or none); a one-time signature picked before
// and not picked again has its picture removed.
void fill_set_picked(FillState& fill, std::optional<Sig> sig);

}  // namespace norvane
