/*
 * Turns what the user typed or floated over a page into edit batches and hands them to the
 * document. Placing and writing are separate steps: the fill_add functions and
 * fill_start_signature only set the placed item in FillState, and fill_commit_placed_item later
 * takes it out and builds its add_text or add_image operation. Free text goes the same way from
 * the text box through fill_commit_text. Positions are kept in displayed-page points with y
 * downwards and converted to PDF coordinates only while a batch is built. Both commits go through
 * apply, which may learn the outcome only after it has returned.
 */
#include "modes/fill/fill_place.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "base/folders.h"
#include "base/text.h"
#include "documents/doc_changes.h"
#include "modes/fill/fill_form.h"
#include "pdf/edit_bridge.h"
#include "platform/replace_file.h"

namespace norvane {

namespace {

// JSON has no NaN or infinity, so a value that isn't finite is sent as null.
nlohmann::json number(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

// Null when the page index is past the end, which the callers check before use. The pointer goes
// into the file's page list, so it must not be kept across a change of that list.
const PageInfo* page_info(const DocFile& file, std::uint64_t page) {
  return page < file.info.pages.size() ? &file.info.pages[page] : nullptr;
}

// The angle from a to b in PDF space, where y grows upwards, so positive is anticlockwise: (0, 0)
// to (0, 10) gives 90.
double degrees_between(Vec2 a, Vec2 b) {
  return std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x) * 180.0 / M_PI;
}

std::string trim_end(std::string text) {
  while (!text.empty() && is_white_space(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Empty text counts as blank too, which is how text_box_ops drops an untouched box.
bool all_white_space(std::string_view text) {
  for (unsigned char c : text)
    if (!is_white_space(c)) return false;
  return true;
}

// An index past the last size falls back to L: 7 becomes 2, so 20 points.
float chosen_size(const FillState& fill) { return kFillTextSizes[std::min<std::size_t>(fill.text_size, 2)]; }

// Applies the batch as one step. In the window it runs as a document task: true then
// unless it failed before returning, and `failed` runs with the document when it fails
// later. `after` runs once the batch's outcome is known, either way.
using FillFailed = UniqueTask<void(Doc&)>;
bool apply(FillDocRef doc, const std::string& label, nlohmann::json ops, FillFailed failed = {},
           UniqueTask<void()> after = {}) {
  if (doc.shared && doc.owner) {
    // Shared with the callback because that may run after this function has returned. A failure
    // that arrives later can't change the value already returned, so callers restore their state
    // through `failed`.
    auto ok = std::make_shared<bool>(true);
    doc_apply_ops(*doc.shared, *doc.owner, label, std::move(ops),
                  [ok, failed = std::move(failed), after = std::move(after)](AppShared&, Doc& doc,
                                                                             Expected<nlohmann::json> applied) mutable {
                    if (after) after();
                    if (applied) return;
                    *ok = false;
                    set_status(doc.status, applied.error());
                    if (failed) failed(doc);
                  });
    return *ok;
  }
  // Without a window the batch runs to its end here. `failed` isn't called on this path, so the
  // caller must act on the false itself.
  auto applied = worker_apply_ops(doc.worker, doc.file, label, std::move(ops));
  if (after) after();
  if (!applied) set_status(doc.status, applied.error());
  return applied.has_value();
}

}  // namespace

std::string fill_date_text(const std::tm& local) {
  static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
  // Keeps the month inside the table whatever the struct holds. tm_mon counts from 0 and tm_year
  // from 1900, so 2, 5 and 126 give "March 5, 2026".
  const int m = std::clamp(local.tm_mon, 0, 11);
  return fmt::format("{} {}, {}", months[m], local.tm_mday, local.tm_year + 1900);
}

std::string fill_today_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fill_date_text(local);
}

std::optional<nlohmann::json> text_box_ops(const FillTextBox& box, const PageInfo& page) {
  const std::string text = trim_end(box.text);
  if (all_white_space(text)) return std::nullopt;
  // The operation wants the baseline, while the box knows its top: at size 14 the baseline lies
  // 12.67 points below it.
  const Vec2 p{box.x, box.top + 0.905f * box.size};
  // The second point lies 10 points along the line of text as shown. Converting both and measuring
  // the angle between them carries the page's own rotation into the text.
  const Vec2 pp = display_to_pdf(page, p), qq = display_to_pdf(page, {p.x + 10, p.y});
  nlohmann::json op = {{"op", "add_text"},
                       {"page", box.page},
                       {"x", number(pp.x)},
                       {"y", number(pp.y)},
                       {"size", number(box.size)},
                       {"font", "Helvetica"},
                       {"color", {0, 0, 0}},
                       {"text", text},
                       {"rotation", number(degrees_between(pp, qq))},
                       {"leading", number(1.15 * box.size)}};
  return nlohmann::json::array({op});
}

nlohmann::json placed_text_ops(const PlacedItem& item, const std::string& text, const PageInfo& page) {
  // The inverse of the height fill_add_date sets: 16.1 points high gives size 14 again, and a
  // resized item gets its text size from its new height.
  const float t = item.height / 1.15f;
  const float c = std::cos(item.rotation), s = std::sin(item.rotation);
  // From the centre to the left end of the baseline, turned with the item. For size 14 and height
  // 16.1 that is half the width to the left and 12.67 − 8.05 = 4.62 points down.
  const Vec2 off = turned(item.rotation, {-item.width / 2, 0.905f * t - item.height / 2});
  const Vec2 p{item.center.x + off.x, item.center.y + off.y};
  const Vec2 q{p.x + 10 * c, p.y + 10 * s};
  const Vec2 pp = display_to_pdf(page, p), qq = display_to_pdf(page, q);
  // The 1 point fill_add_date adds to the width stays below the 1.5 limit, so an item that was
  // never stretched is sent with a null width.
  const float natural = t * fill_text_width(text);
  nlohmann::json op = {{"op", "add_text"},
                       {"page", item.page},
                       {"x", number(pp.x)},
                       {"y", number(pp.y)},
                       {"size", number(t)},
                       {"font", "Helvetica"},
                       {"color", {0, 0, 0}},
                       {"text", text},
                       {"rotation", number(degrees_between(pp, qq))},
                       {"width", std::abs(item.width - natural) > 1.5f ? number(item.width) : nlohmann::json(nullptr)}};
  return nlohmann::json::array({op});
}

std::array<double, 6> placed_picture_matrix(const PlacedItem& item, const PageInfo& page) {
  const float hw = item.width / 2, hh = item.height / 2;
  auto at = [&](float dx, float dy) {
    const Vec2 d = turned(item.rotation, {dx, dy});
    return display_to_pdf(page, {item.center.x + d.x, item.center.y + d.y});
  };
  // The bottom left, bottom right and top left corners as shown, +hh being down. The matrix sends
  // (0, 0) to a, (1, 0) to b and (0, 1) to c; an unturned 100 by 50 item on an unturned page gives
  // 100, 0, 0, 50 and then its bottom left corner.
  const Vec2 a = at(-hw, hh), b = at(hw, hh), c = at(-hw, -hh);
  return {static_cast<double>(b.x) - a.x,
          static_cast<double>(b.y) - a.y,
          static_cast<double>(c.x) - a.x,
          static_cast<double>(c.y) - a.y,
          a.x,
          a.y};
}

bool fill_commit_text(FillDocRef doc) {
  // Moving from an optional leaves it engaged, so the reset is what really ends the box. A blank
  // text, or a page index outside the file, ends it without an edit.
  std::optional<FillTextBox> box = std::move(doc.fill.text_box);
  doc.fill.text_box.reset();
  if (!box) return true;
  const PageInfo* page = page_info(doc.file, box->page);
  if (!page) return true;
  auto ops = text_box_ops(*box, *page);
  if (!ops) return true;
  // Refused (a character the standard font can't write): the box stays with its text.
  box->focus_next_frame = false;
  // A copy of its own for the callback, which can outlive this call. In the window a refusal puts
  // the box back from it, even after true was returned; without an owner the line after the call
  // does so.
  auto kept = std::make_shared<FillTextBox>(*box);
  if (apply(doc, "Add Text", std::move(*ops), [kept](Doc& owner) { owner.fill.text_box = *kept; })) return true;
  if (!doc.owner) doc.fill.text_box = std::move(box);
  return false;
}

// Replaces an item that is still placed without writing it.
void fill_add_date(FillState& fill, std::uint64_t page, float x, float y) {
  const float t = chosen_size(fill);
  std::string text = fill_today_text();
  const float w = fill_text_width(text) * t + 1, h = 1.15f * t;
  fill.placed =
      PlacedItem{PlacedText{std::move(text)}, "Add Date", page, {x + w / 2, y}, w, h, ItemHandle::None, {}, 0};
}

void fill_add_check(Gui* gui, FillState& fill, std::uint64_t page, float x, float y) {
  auto drawn = sig_strokes_to_image({{{3, 12.5f}, {8.5f, 18}, {20, 4.5f}}}, 0, 0, 0, 8.0f);
  // If the strokes give no picture, one transparent pixel stands in, so the pointer that the
  // commit later dereferences is never null.
  RgbaPicture picture = drawn ? std::move(*drawn) : RgbaPicture{1, 1, {0, 0, 0, 0}};
  auto shared = std::make_shared<const RgbaPicture>(std::move(picture));
  SigTexture tick{picture_texture(gui, "fill-check", *shared), shared};
  // S and M both give a tick 15.4 points wide (14 × 1.1), L gives 22. The height follows from the
  // picture's proportions.
  const float w = std::max(chosen_size(fill), 14.0f) * 1.1f;
  const float aspect =
      static_cast<float>(shared->width) / static_cast<float>(std::max<std::uint32_t>(shared->height, 1));
  const float h = w / std::max(aspect, 0.01f);
  fill.placed = PlacedItem{PlacedPicture{std::move(tick)}, "Add Check", page, {x, y}, w, h, ItemHandle::None, {}, 0};
}

bool fill_start_signature(FillDocRef doc, const Sig& sig, std::uint64_t page, float x, float y) {
  // Loaded before anything else changes, so a missing picture leaves the typed text, the placed
  // item and the pick as they were.
  auto texture = sig_texture(doc.gui, sig);
  if (!texture) {
    set_status(doc.status, "That signature’s picture is missing.");
    return false;
  }
  const PageInfo* info = page_info(doc.file, page);
  // At most 60% of the displayed page's width: a page 200 points wide gives 120, one 612 wide
  // stays at 170.
  const float width = info ? std::min(0.6f * displayed_page_size(*info).x, 170.0f) : 170.0f;
  fill_commit_field_text(doc);
  fill_commit_text(doc);
  const RgbaPicture& pic = *texture->picture;
  const float aspect = static_cast<float>(pic.width) / static_cast<float>(std::max<std::uint32_t>(pic.height, 1));
  const float height = width / std::max(aspect, 0.01f);
  doc.fill.placed =
      PlacedItem{PlacedPicture{std::move(*texture)}, "Sign", page, {x, y}, width, height, ItemHandle::None, {}, 0};
  // Comes last because it can remove a one-time signature's stored picture. The placed item holds
  // the pixels by then, so it can still be written.
  fill_set_picked(doc.fill, std::nullopt);
  return true;
}

bool fill_commit_placed_item(FillDocRef doc) {
  std::optional<PlacedItem> item = std::move(doc.fill.placed);
  doc.fill.placed.reset();
  if (!item) return false;
  const PageInfo* page = page_info(doc.file, item->page);
  if (!page) return false;
  if (const auto* text = std::get_if<PlacedText>(&item->content))
    return apply(doc, item->label, placed_text_ops(*item, text->text, *page));

  const RgbaPicture& pic = *std::get<PlacedPicture>(item->content).picture.picture;
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // Process id and clock make the file name distinct; a clock before 1970 counts as 0.
  const auto nanos = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count(), 0);
  const std::filesystem::path file = temp_dir() / fmt::format("fill-{}-{}.rgba", ::getpid(), nanos);
  if (auto written = platform::replace_file(file, pic.pixels); !written) {
    set_status(doc.status, fmt::format("The picture couldn’t be written: {}.", as_clause(written.error())));
    return false;
  }
  const auto m = placed_picture_matrix(*item, *page);
  // The file holds bare pixels without a header, so format, width and height must travel with the
  // path.
  nlohmann::json op = {
      {"op", "add_image"},
      {"page", item->page},
      {"matrix", {m[0], m[1], m[2], m[3], m[4], m[5]}},
      {"image", {{"path", file.string()}, {"format", "rgba"}, {"width", pic.width}, {"height", pic.height}}}};
  // The file has to outlast the batch, which may run later, so it is deleted only once the outcome
  // is known, whether applied or refused. The error code keeps a failed delete from throwing.
  return apply(doc, item->label, nlohmann::json::array({op}), {}, [file] {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  });
}

void fill_set_picked(FillState& fill, std::optional<Sig> sig) {
  // Must run before the assignment, which overwrites the old id. Picking the same id again
  // releases nothing.
  if (fill.picked_sig && (!sig || sig->id != fill.picked_sig->id)) sig_release_once(fill.picked_sig->id);
  fill.picked_sig = std::move(sig);
}

}  // namespace norvane
