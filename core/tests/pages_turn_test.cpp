#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pages_turn.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using test::Bytes;

// Two text pages; the tree holds `tree` as /Rotate and the first page `own` (none when empty).
Bytes turned_pages_pdf(const std::string& tree, const std::string& own) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle first = test::add_text_page(pdf, "First");
  test::add_text_page(pdf, "Second");
  if (!tree.empty()) pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::parse(tree));
  if (!own.empty()) first.replaceKey("/Rotate", QPDFObjectHandle::parse(own));
  return test::write_pdf(pdf, {});
}

std::vector<long long> own_turns(const Bytes& bytes) {
  std::shared_ptr<QPDF> pdf = test::load(bytes);
  std::vector<long long> turns;
  for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
    QPDFObjectHandle turn = page.getAttribute("/Rotate", false);
    turns.push_back(turn.isInteger() ? turn.getIntValue() : -1);
  }
  return turns;
}

// The first page's turn is read as readers read it (its own, else the tree's; whole
// degrees over 90, a negative one from the other side) and set on the page; the other
// page keeps what it inherits, and the file passes qpdf's check.
TEST(PagesTurn, ATurnAddsToTheTurnThePageShows) {
  struct Case {
    const char* what;
    std::string tree, own;
    std::int32_t quarter_turns;
    std::vector<long long> turns;
  };
  const std::vector<Case> cases = {
      {"none to the right", "", "", 1, {90, -1}},
      {"inherited, to the right", "90", "", 1, {180, 90}},
      {"its own over the tree's, to the left", "90", "0", -1, {270, 90}},
      {"inherited -90, to the right", "-90", "", 1, {0, -90}},
      {"its own 450.0, to the left", "", "450.0", -1, {0, -1}},
      {"its own 45 (no whole quarter turn)", "", "45", 1, {90, -1}},
      {"not a number over the tree's", "180", "/Ninety", 2, {180, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome<std::vector<std::uint8_t>> turned = turn_pages(turned_pages_pdf(c.tree, c.own), {0}, c.quarter_turns);
    ASSERT_TRUE(turned) << turned.error().message;
    EXPECT_EQ(own_turns(turned.value()), c.turns);
    EXPECT_EQ(test::run_qpdf("--check", turned.value()).exit_code, 0);
  }
  Outcome<std::vector<std::uint8_t>> past = turn_pages(turned_pages_pdf("", ""), {0, 2}, 1);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message, "That page isn’t in the PDF.");
}

}  // namespace
}  // namespace norvane::core
