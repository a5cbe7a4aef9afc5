#include <gtest/gtest.h>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include "pages_copy.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using test::Bytes;

QPDFObjectHandle indirect(QPDF& pdf, const std::string& text) {
  return pdf.makeIndirectObject(QPDFObjectHandle::parse(text));
}

QPDFObjectHandle page_handle(QPDF& pdf, std::size_t index) {
  return QPDFPageDocumentHelper(pdf).getAllPages().at(index).getObjectHandle();
}

// One page with a text field and a radio group of two buttons (kids that name the
// group as their parent), each with an appearance, and the form's default resources.
Bytes form_source() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle helv = indirect(pdf, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  QPDFObjectHandle page = test::add_text_page(pdf, "Form page");
  QPDFObjectHandle look =
      test::new_stream(pdf, "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] >>", "0 0 12 12 re f");
  QPDFObjectHandle text = indirect(pdf,
                                   "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) "
                                   "/DA (/Helv 10 Tf 0 g) /Rect [72 600 272 620] >>");
  text.replaceKey("/AP", QPDFObjectHandle::parse("<< >>"));
  text.getKey("/AP").replaceKey("/N", look);
  QPDFObjectHandle group = indirect(pdf, "<< /FT /Btn /Ff 49152 /T (size) /V /B >>");
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  QPDFObjectHandle annots = QPDFObjectHandle::newArray();
  annots.appendItem(text);
  for (const char* state : {"/A", "/B"}) {
    QPDFObjectHandle kid =
        indirect(pdf, "<< /Type /Annot /Subtype /Widget /Rect [72 560 84 572] /AS " + std::string(state) + " >>");
    QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
    normal.replaceKey(state, look);
    normal.replaceKey("/Off", look);
    kid.replaceKey("/AP", QPDFObjectHandle::newDictionary());
    kid.getKey("/AP").replaceKey("/N", normal);
    kid.replaceKey("/Parent", group);
    kid.replaceKey("/P", page);
    kids.appendItem(kid);
    annots.appendItem(kid);
  }
  group.replaceKey("/Kids", kids);
  page.replaceKey("/Annots", annots);
  QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) /DR << /Font << >> >> >>");
  form.getKey("/DR").getKey("/Font").replaceKey("/Helv", helv);
  QPDFObjectHandle fields = QPDFObjectHandle::newArray();
  fields.appendItem(text);
  fields.appendItem(group);
  form.replaceKey("/Fields", fields);
  pdf.getRoot().replaceKey("/AcroForm", form);
  return test::write_pdf(pdf, {});
}

TEST(PagesCopy, FormFieldsJoinTheReceivingFormWithEveryReferenceInIt) {
  const Bytes into = test::make_pdf(3);
  auto copied = copy_pages(std::span<const std::uint8_t>(into), form_source(), {0}, 1);
  ASSERT_TRUE(copied) << copied.error().message;
  EXPECT_EQ(test::run_qpdf("--check", copied.value()).exit_code, 0);
  auto pdf = test::load(copied.value());
  ASSERT_EQ(pdf->getAllPages().size(), 4u);
  QPDFObjectHandle page = page_handle(*pdf, 1);
  ASSERT_EQ(page.getKey("/Annots").getArrayNItems(), 3);

  QPDFAcroFormDocumentHelper form(*pdf);
  std::set<std::string> names;
  for (auto& field : form.getFormFields()) names.insert(field.getFullyQualifiedName());
  EXPECT_EQ(names, (std::set<std::string>{"name", "size"}));
  EXPECT_TRUE(pdf->getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").hasKey("/Helv"));
  // Both buttons name the copied group as their parent, which lists them, and the
  // new page as their page.
  for (int i : {1, 2}) {
    QPDFObjectHandle kid = page.getKey("/Annots").getArrayItem(i);
    QPDFObjectHandle parent = kid.getKey("/Parent");
    ASSERT_TRUE(parent.isDictionary());
    EXPECT_EQ(parent.getKey("/T").getUTF8Value(), "size");
    bool listed = false;
    for (auto& k : parent.getKey("/Kids").aitems()) listed = listed || k.getObjGen() == kid.getObjGen();
    EXPECT_TRUE(listed);
    EXPECT_EQ(kid.getKey("/P").getObjGen(), page.getObjGen());
  }
}

// Page 1: a note with its pop-up, and a note whose pop-up sits on page 2; with a
// form, a text field on page 2 as well.
Bytes popups_source(bool with_form) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle first = test::add_text_page(pdf, "One");
  QPDFObjectHandle second = test::add_text_page(pdf, "Two");
  const auto annot = [&](const std::string& subtype, QPDFObjectHandle page) {
    QPDFObjectHandle a = indirect(pdf, "<< /Type /Annot /Subtype " + subtype + " /Rect [72 700 92 720] >>");
    a.replaceKey("/P", page);
    return a;
  };
  QPDFObjectHandle kept_note = annot("/Text", first), kept_popup = annot("/Popup", first);
  QPDFObjectHandle far_note = annot("/Text", first), far_popup = annot("/Popup", second);
  kept_note.replaceKey("/Popup", kept_popup);
  kept_popup.replaceKey("/Parent", kept_note);
  far_note.replaceKey("/Popup", far_popup);
  far_popup.replaceKey("/Parent", far_note);
  first.replaceKey("/Annots", QPDFObjectHandle::newArray({kept_note, kept_popup, far_note}));
  second.replaceKey("/Annots", QPDFObjectHandle::newArray({far_popup}));
  if (with_form) {
    QPDFObjectHandle field = indirect(pdf,
                                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) "
                                      "/DA (/Helv 10 Tf 0 g) /Rect [72 600 272 620] >>");
    field.replaceKey("/P", second);
    second.getKey("/Annots").appendItem(field);
    QPDFObjectHandle form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) >>");
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    pdf.getRoot().replaceKey("/AcroForm", form);
  }
  return test::write_pdf(pdf, {});
}

TEST(PagesCopy, APopupStaysOnlyWithItsParent) {
  struct Case {
    std::vector<std::uint64_t> pages;
    std::vector<std::size_t> annots;  // on each new page
    std::size_t linked;               // notes with a pop-up whose parent is that note
  };
  const Case cases[] = {
      {{0}, {3}, 1},        // the far pop-up stays behind: its note loses the link
      {{1}, {0}, 0},        // the far pop-up's note stays behind: the pop-up is left out
      {{0, 1}, {3, 1}, 2},  // both come: both stay linked
      {{1, 0}, {1, 3}, 2},
  };
  // Into a new file and into one that has pages; from a file without and with a form
  // (whose field on page 2 comes along with it).
  for (bool with_form : {false, true})
    for (bool into_pages : {false, true})
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pages) + (with_form ? " with a form" : "") +
                     (into_pages ? " into pages" : ""));
        const Bytes source = popups_source(with_form);
        const Bytes into = test::make_pdf(2);
        auto copied = into_pages ? copy_pages(std::span<const std::uint8_t>(into), source, c.pages, 1)
                                 : copy_pages(std::nullopt, source, c.pages, 0);
        ASSERT_TRUE(copied) << copied.error().message;
        EXPECT_EQ(test::run_qpdf("--check", copied.value()).exit_code, 0);
        auto pdf = test::load(copied.value());
        const std::size_t first = into_pages ? 1 : 0;
        ASSERT_EQ(pdf->getAllPages().size(), c.pages.size() + (into_pages ? 2 : 0));
        std::size_t linked = 0;
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
          QPDFObjectHandle annots = page_handle(*pdf, first + i).getKey("/Annots");
          const std::size_t field = with_form && c.pages[i] == 1 ? 1 : 0;
          EXPECT_EQ(annots.isArray() ? static_cast<std::size_t>(annots.getArrayNItems()) : 0u, c.annots[i] + field);
          if (!annots.isArray()) continue;
          for (auto& a : annots.aitems()) {
            QPDFObjectHandle popup = a.getKey("/Popup");
            if (popup.isDictionary() && popup.getKey("/Parent").getObjGen() == a.getObjGen()) ++linked;
          }
        }
        EXPECT_EQ(linked, c.linked);
      }
  EXPECT_FALSE(copy_pages(std::nullopt, popups_source(false), {2}, 0));
}

// Parts made from one reading of the source come out as separate copies would: each
// with its own pop-ups and its own form, one part's failure leaving the others.
TEST(PagesCopy, PartsFromOneReadingAreEachWhole) {
  const Bytes popups = popups_source(true);
  const std::vector<std::vector<std::uint64_t>> parts = {{0}, {2}, {0, 1}, {1}};
  std::vector<std::optional<Bytes>> made(parts.size());
  std::vector<std::size_t> order;
  auto read = copy_pages_parts(popups, parts, [&](std::size_t k, Outcome<Bytes> part) {
    order.push_back(k);
    if (part) made[k] = part.take();
  });
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_FALSE(made[1]);  // past the last page
  for (std::size_t k : {0u, 2u, 3u}) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(made[k]);
    auto alone = copy_pages(std::nullopt, popups, parts[k], 0);
    ASSERT_TRUE(alone);
    auto pdf = test::load(*made[k]);
    auto single = test::load(alone.value());
    ASSERT_EQ(pdf->getAllPages().size(), parts[k].size());
    for (std::size_t i = 0; i < parts[k].size(); ++i)
      EXPECT_EQ(page_handle(*pdf, i).getKey("/Annots").unparseResolved(),
                page_handle(*single, i).getKey("/Annots").unparseResolved());
  }

  // The same page in two parts: each part's form has the fields.
  std::size_t forms = 0;
  ASSERT_TRUE(copy_pages_parts(form_source(), {{0}, {0}}, [&](std::size_t, Outcome<Bytes> part) {
    ASSERT_TRUE(part) << part.error().message;
    EXPECT_EQ(test::run_qpdf("--check", part.value()).exit_code, 0);
    auto pdf = test::load(part.value());
    std::set<std::string> names;
    for (auto& field : QPDFAcroFormDocumentHelper(*pdf).getFormFields()) names.insert(field.getFullyQualifiedName());
    EXPECT_EQ(names, (std::set<std::string>{"name", "size"}));
    ++forms;
  }));
  EXPECT_EQ(forms, 2u);
  EXPECT_FALSE(copy_pages_parts(Bytes{'%', 'P', 'D', 'F'}, {{0}}, [](std::size_t, Outcome<Bytes>) {}));
}

// A page that takes its A4 box, turn and font from the page tree.
Bytes inheriting_source() {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = test::add_text_page(pdf, "Top line");
  QPDFObjectHandle tree = pdf.getRoot().getKey("/Pages");
  for (const char* key : {"/MediaBox", "/Resources"}) {
    tree.replaceKey(key, page.getKey(key));
    page.removeKey(key);
  }
  tree.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 595 842]"));
  tree.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
  return test::write_pdf(pdf, {});
}

TEST(PagesCopy, PagesHoldWhatTheyInherit) {
  const Bytes source = inheriting_source();
  auto own = pages_with_own_attributes(source);
  ASSERT_TRUE(own) << own.error().message;
  ASSERT_TRUE(own.value());
  auto copied = copy_pages(std::nullopt, source, {0}, 0);
  ASSERT_TRUE(copied) << copied.error().message;
  for (const Bytes& bytes : {*own.value(), copied.value()}) {
    auto pdf = test::load(bytes);
    QPDFObjectHandle page = page_handle(*pdf, 0);
    EXPECT_EQ(page.getKey("/MediaBox").unparseResolved(), "[ 0 0 595 842 ]");
    EXPECT_EQ(page.getKey("/Rotate").getIntValue(), 90);
    EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").hasKey("/F1"));
  }
  // A file whose pages hold their own is left as it is.
  auto plain = pages_with_own_attributes(test::make_pdf(2));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain.value());
}

}  // namespace
}  // namespace norvane::core
