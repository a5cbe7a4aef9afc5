/*
 * Checks how placed items are turned, resized, moved and turned into write operations, then places
 * signatures and text in a real document. The first two tests work on plain PlacedItem values
 * without a worker. The Placing tests start an item, commit it and read the result back from the
 * saved bytes. Positions on the shown page count down from the top while written ones count up
 * from the bottom, which explains expected values such as 792 - 452 = 340.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "base/folders.h"
#include "images_placements.h"
#include "modes/fill/fill_form.h"
#include "modes/fill/fill_place.h"
#include "modes/fill/sig_store.h"
#include "ops_document.h"
#include "pdf/doc_calls.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
constexpr float kPi = 3.14159265f;

// With the default centre, a 40 by 20 item spans 80 to 120 across and 90 to 110 down; the corner
// checks below rest on these numbers.
PlacedItem item_of(float w, float h, Vec2 centre = {100, 100}) {
  return PlacedItem{PlacedText{"x"}, "Add Date", 0, centre, w, h, ItemHandle::None, {}, 0};
}

TEST(PlacedItem, TurnsResizesAndMoves) {
  PlacedItem item = item_of(40, 20);
  for (int i = 0; i < 4; ++i) placed_item_quarter_turn(item);
  EXPECT_EQ(item.rotation, 0.0f);

  // The pointer sits 50 points from the centre, 3° clockwise from straight up; y grows downwards,
  // hence the minus. So small a tilt snaps to upright, while the 5° below is kept.
  placed_item_turn(item, {100 + std::sin(3 * kPi / 180) * 50, 100 - std::cos(3 * kPi / 180) * 50});
  EXPECT_EQ(item.rotation, 0.0f);
  placed_item_turn(item, {100 + std::sin(5 * kPi / 180) * 50, 100 - std::cos(5 * kPi / 180) * 50});
  EXPECT_NEAR(item.rotation, 5 * kPi / 180, 1e-4);

  // Resizing from the top-left keeps the bottom-right corner; past it, the minimum size.
  item = item_of(40, 20);
  item.drag_corner = {-1, -1};
  const PageInfo letter = test::page_of_size(612, 792);
  // The fixed corner is (120, 110), so the pointer asks for 60 by 30, which already has the item's
  // 2 to 1 shape.
  placed_item_resize(item, {60, 80}, letter);
  EXPECT_NEAR(item.center.x + item.width / 2, 120, 1e-3);
  EXPECT_NEAR(item.center.y + item.height / 2, 110, 1e-3);
  EXPECT_NEAR(item.width / item.height, 2, 1e-4);
  // This pointer is beyond the fixed corner, where the size would turn negative; the height stops
  // at 6 instead.
  placed_item_resize(item, {500, 500}, letter);
  EXPECT_NEAR(item.height, 6, 1e-3);
  EXPECT_NEAR(item.center.x + item.width / 2, 120, 1e-3);

  // The centre stays on the page; the edges may leave it.
  placed_item_move(item, {-50, 900}, {0, 0}, displayed_page_size(letter));
  EXPECT_EQ(item.center, (Vec2{0, 792}));

  // The knob wins over a corner; the body has a 6-pixel margin.
  item = item_of(40, 20);
  // Page points and screen pixels coincide in this slot, so the pointer positions below compare
  // directly with the item's box.
  const PageSlot slot{0, 0, 612, 792, 0, 1, 0, 0, 612, 792, 0};
  EXPECT_EQ(fill_item_handle_at(item, slot, {100, 56}).handle, ItemHandle::Turn);
  const HandleHit corner = fill_item_handle_at(item, slot, {121, 111});
  EXPECT_EQ(corner.handle, ItemHandle::Resize);
  EXPECT_EQ(corner.corner, (Vec2{1, 1}));
  EXPECT_EQ(fill_item_handle_at(item, slot, {100, 100}).handle, ItemHandle::Move);
  EXPECT_EQ(fill_item_handle_at(item, slot, {300, 300}).handle, ItemHandle::None);
}

TEST(PlacedItem, WritesFollowThePageAsShown) {
  const PageInfo letter = test::page_of_size(612, 792);
  FillTextBox box{"Plot 12, by the gate  ", 0, 72, 520, 14, false};
  auto ops = text_box_ops(box, letter);
  ASSERT_TRUE(ops);
  const auto& op = (*ops)[0];
  EXPECT_EQ(op["text"], "Plot 12, by the gate");
  EXPECT_NEAR(op["x"].get<double>(), 72, 1e-3);
  // The box's top at 520 is 792 - 520 = 272 from the bottom; the text is written 12.67 lower, at
  // 259.33. The leading is 1.15 times the size: 16.1 for 14.
  EXPECT_NEAR(op["y"].get<double>(), 259.33, 1e-2);
  EXPECT_NEAR(op["rotation"].get<double>(), 0, 1e-6);
  EXPECT_NEAR(op["leading"].get<double>(), 16.1, 1e-4);
  EXPECT_NEAR((*text_box_ops(box, test::page_of_size(612, 792, 270)))[0]["rotation"].get<double>(), -90, 1e-4);
  box.text = "  \n  ";
  EXPECT_FALSE(text_box_ops(box, letter));

  // An unturned signature on a page turned 90° reads upright: a = 0, b > 0.
  PlacedItem sig{PlacedText{}, "Sign", 0, {100, 100}, 170, 40, ItemHandle::None, {}, 0};
  const auto m = placed_picture_matrix(sig, test::page_of_size(612, 792, 90));
  EXPECT_NEAR(m[0], 0, 1e-4);
  EXPECT_GT(m[1], 0);

  // A date stretched by more than 1.5 points carries its width, an unstretched one not.
  PlacedItem date = item_of(fill_text_width("March 5, 2026") * 14 + 1, 1.15f * 14);
  EXPECT_TRUE(placed_text_ops(date, "March 5, 2026", letter)[0]["width"].is_null());
  date.width *= 2;
  date.height *= 2;
  EXPECT_FALSE(placed_text_ops(date, "March 5, 2026", letter)[0]["width"].is_null());

  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so this is March 2026. A month past the end, such
  // as 14, is held to December.
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 5;
  EXPECT_EQ(fill_date_text(t), "March 5, 2026");
  t.tm_mon = 14;
  EXPECT_EQ(fill_date_text(t), "December 5, 2026");
}

// The folder guards come before the worker, so it starts with the test folders set and is gone
// before they are restored.
struct Placing : ::testing::Test {
  test::EnvGuard data{"NORVANE_DATA_DIR", test::temp_folder("place-data").string()};
  test::EnvGuard cache{"NORVANE_CACHE_DIR", test::temp_folder("place-cache").string()};
  std::unique_ptr<PdfWorker> worker = test::spawn_worker();
  DocFile file;
  FillState fill;
  std::optional<StatusLine> status;
  FillDocRef ref() { return FillDocRef{*worker, file, fill, status}; }
  // Opens the bytes the worker would save as a new document, so the tests see what was really
  // written and not the state in memory.
  std::vector<core::ImagePlacement> images() {
    auto bytes = worker_save_bytes(*worker, file.id);
    auto doc = core::open_document(*bytes, std::nullopt);
    return core::list_page_images(*doc.value().pdf, 0).value().images;
  }
  void open(std::uint16_t rotation) {
    const std::string extra = rotation ? "/Rotate " + std::to_string(rotation) : "";
    file = test::open_doc(*worker, test::to_bytes(test::make_pdf({test::PageSpec("", extra, 612, 792)})));
  }
};

TEST_F(Placing, ASignatureLandsCentredAndTheRawFileGoes) {
  sig_list_reload();
  auto sig = sig_save(RgbaPicture{40, 10, std::vector<std::uint8_t>(1600, 90)}, "draw", true);
  ASSERT_TRUE(sig);
  open(0);
  const std::size_t before = images().size();
  ASSERT_TRUE(fill_start_signature(ref(), *sig, 0, 306, 452));
  ASSERT_TRUE(fill_commit_placed_item(ref()));
  EXPECT_FALSE(fill.placed);
  const auto after = images();
  ASSERT_EQ(after.size(), before + 1);
  const auto& b = after.back().bbox;
  EXPECT_NEAR(b[2] - b[0], 170, 2);
  EXPECT_NEAR((b[1] + b[3]) / 2, 340, 2);
  EXPECT_EQ(file.undo.back().label, "Sign");
  EXPECT_TRUE(fs::is_empty(temp_dir()));

  // On a page turned 90°, the signature reads upright as shown: taller than wide.
  open(90);
  ASSERT_TRUE(fill_start_signature(ref(), *sig, 0, 300, 300));
  ASSERT_TRUE(fill_commit_placed_item(ref()));
  const auto t = images().back().bbox;
  EXPECT_GT(t[3] - t[1], t[2] - t[0]);

  // A missing picture says so and keeps the picked signature.
  fill.picked_sig = Sig{"1-1", "draw"};
  EXPECT_FALSE(fill_start_signature(ref(), *fill.picked_sig, 0, 10, 10));
  EXPECT_EQ(status->text, "That signature’s picture is missing.");
  EXPECT_TRUE(fill.picked_sig);
  // The signature list is shared by the tests in this program, so this one's entry must not linger
  // for the next.
  sig_list_reload();
}

TEST_F(Placing, TextTheStandardFontCantWriteKeepsItsBox) {
  open(0);
  // The "ł" has no place in the standard font. The failed commit leaves the box open with its
  // text, so it can be corrected and committed again, as happens below.
  fill.text_box = FillTextBox{"Gaweł", 0, 72, 100, 14, false};
  EXPECT_FALSE(fill_commit_text(ref()));
  ASSERT_TRUE(fill.text_box);
  EXPECT_EQ(fill.text_box->text, "Gaweł");
  EXPECT_TRUE(status);
  EXPECT_TRUE(file.undo.empty());
  fill.text_box->text = "Gawel";
  EXPECT_TRUE(fill_commit_text(ref()));
  EXPECT_EQ(file.undo.back().label, "Add Text");

  // Esc drops a placed tick without touching the page.
  const auto version = file.version;
  fill_add_check(nullptr, fill, 0, 100, 100);
  ASSERT_TRUE(fill.placed);
  EXPECT_NEAR(fill.placed->width, 15.4, 1e-4);
  EXPECT_TRUE(fill_escape(fill));
  // Esc has already removed the tick, so there is nothing to commit and the version stays put.
  EXPECT_FALSE(fill_commit_placed_item(ref()));
  EXPECT_EQ(file.version, version);
}

}  // namespace
}  // namespace norvane
