/*
 * Fills form fields through the PDF worker and checks both the reply and what the fields hold
 * afterwards. Most tests go through fill, which sends one input to a widget and then reads all the
 * fields again. A reply tells a fill that was done from one that was refused or changed nothing,
 * while an error is what a closed document gives. Other tests cover widgets that don't name their
 * field, pages too heavy to load, the UTF-16 text handed to PDFium and the sentence naming
 * passed-over pages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content_guard.h"
#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/form_fields.h"
#include "pdf/form_fill.h"
#include "pdf_fixtures.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

using Outcome = FieldFillReply::Outcome;

// A text field, a check box with its two appearances, a combo box and a read-only
// check box, in that annotation order.
test::Bytes fill_fixture() {
  // The tests address these widgets by their place in this list, from 0 for the text field to 3
  // for the locked box, so a new one belongs at the end.
  return test::to_bytes(test::form_pdf({
      "/Subtype /Widget /FT /Tx /T (t) /V (old) /Rect [100 700 300 720] /DA (/Helv 12 Tf 0 g)",
      "/Subtype /Widget /FT /Btn /T (c) /V /Off /AS /Off /Rect [100 650 116 666] /AP << /N << /Yes {on} /Off {off} >> "
      ">>",
      "/Subtype /Widget /FT /Ch /Ff 131072 /T (p) /Opt [(a) (b)] /Rect [100 600 300 620] /DA (/Helv 10 Tf 0 g)",
      "/Subtype /Widget /FT /Btn /Ff 1 /T (locked) /V /Off /AS /Off /Rect [100 550 116 566] "
      "/AP << /N << /Yes {on} /Off {off} >> >>",
  }));
}

// The two halves are independent: fields is read after the fill whatever the reply was, and is
// left empty when that reading fails.
struct Filled {
  Expected<FieldFillReply> reply;
  std::vector<FormField> fields;
};

Filled fill(PdfWorker& w, const DocFile& file, std::uint64_t annot, FieldInput input) {
  // The 0 is the page, so fill reaches widgets on the first page only. The fields are read in a
  // second job, from the document itself, so the tests don't rely on the reply alone.
  Filled out{worker_call_sync(w, fill_named_field_job(std::move(input), 0, annot, file.id)), {}};
  auto fields = worker_call_sync(w, fill_fields_job(file.id));
  if (fields) out.fields = *fields;
  return out;
}

TEST(FormFill, TextCheckBoxAndChoiceAreFilledThroughTheFormFilling) {
  auto w = test::spawn_worker();
  DocFile file = test::open_doc(*w, fill_fixture());
  // Taken before the first fill, since each later fill changes the document and there would be
  // nothing left to compare the reply's before bytes with.
  const auto first = test::current_bytes(*w, file);

  // Ł and ź lie outside Latin-1, so a conversion to one byte per character would lose them on the
  // way in or back.
  Filled text = fill(*w, file, 0, FieldInput::text("Zoë Łódź"));
  ASSERT_TRUE(text.reply) << text.reply.error();
  EXPECT_EQ(text.reply->outcome, Outcome::Done);
  EXPECT_EQ(test::with_id_removed(text.reply->before), first);  // the bytes from before the fill
  EXPECT_EQ(text.fields[0].value, "Zoë Łódź");

  // Emptying a field that has text is a change like any other, so the outcome is Done and not
  // Unchanged.
  Filled emptied = fill(*w, file, 0, FieldInput::text(""));
  EXPECT_EQ(emptied.reply->outcome, Outcome::Done);
  EXPECT_EQ(emptied.fields[0].value, "");

  // A click toggles the box, so the second click depends on the first: Off becomes checked, then
  // unchecked again.
  Filled on = fill(*w, file, 1, FieldInput::click());
  EXPECT_EQ(on.reply->outcome, Outcome::Done);
  EXPECT_TRUE(on.fields[1].checked);
  Filled off = fill(*w, file, 1, FieldInput::click());
  EXPECT_FALSE(off.fields[1].checked);

  // The choice is an index from 0 into /Opt [(a) (b)], so 1 picks "b".
  Filled chosen = fill(*w, file, 2, FieldInput::choice(1));
  EXPECT_EQ(chosen.reply->outcome, Outcome::Done);
  EXPECT_EQ(chosen.fields[2].value, "b");
  EXPECT_EQ(chosen.fields[2].selected, 1u);
}

// A text field and a check box, each a field whose /Kids list its one widget, and
// neither widget naming its field as /Parent (as some writing programs leave them).
test::Bytes kids_without_parent_fixture() {
  const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 16 16]";
  // The references count the entries from 1: the fields are objects 4 and 6, their widgets 5 and
  // 7, the appearances 8 and 9 and the font 10. An entry put in between would shift every
  // reference after it.
  return test::pdf_file({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R] /DA (/Helv 0 Tf 0 g)"
      " /DR << /Font << /Helv 10 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 7 0 R] >>",
      "<< /FT /Tx /T (name) /V (old) /DA (/Helv 12 Tf 0 g) /Kids [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Rect [100 700 300 720] /F 4 /P 3 0 R >>",
      "<< /FT /Btn /T (agree) /V /Off /Kids [7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Rect [100 650 116 666] /F 4 /P 3 0 R /AS /Off"
      " /AP << /N << /Yes 8 0 R /Off 9 0 R >> >> >>",
      test::pdf_stream(box, "0 G 0.5 0.5 15 15 re S 3 3 10 10 re f"),
      test::pdf_stream(box, "0 G 0.5 0.5 15 15 re S"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

TEST(FormFill, AFieldIsReadFromItsKidsWhenItsWidgetDoesNotNameIt) {
  auto w = test::spawn_worker();
  DocFile file = test::open_doc(*w, kids_without_parent_fixture());
  auto fields = worker_call_sync(*w, fill_fields_job(file.id));
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 2u);
  // The widgets hold no /T, /FT or /V of their own, so the name, kind and value can only come from
  // the field that lists the widget in its /Kids.
  EXPECT_EQ((*fields)[0].name, "name");
  EXPECT_EQ((*fields)[0].kind, FormFieldKind::Text);
  EXPECT_EQ((*fields)[0].value, "old");
  EXPECT_EQ((*fields)[1].name, "agree");
  EXPECT_EQ((*fields)[1].kind, FormFieldKind::CheckBox);

  // Filling needs the same link from widget to field as reading: annotation 0 is object 5, and its
  // new text must show up as the value of the field "name".
  Filled text = fill(*w, file, 0, FieldInput::text("Ada"));
  ASSERT_TRUE(text.reply) << text.reply.error();
  EXPECT_EQ(text.reply->outcome, Outcome::Done);
  EXPECT_EQ(text.fields.at(0).value, "Ada");
  Filled ticked = fill(*w, file, 1, FieldInput::click());
  ASSERT_TRUE(ticked.reply) << ticked.reply.error();
  EXPECT_TRUE(ticked.fields.at(1).checked);
}

// Worked through for U+1D11E: less 0x10000 it is 0xD11E, whose upper bits, 0x34, give 0xD834 and
// whose lower ten, 0x11E, give 0xDD1E.
TEST(FormFill, TextGoesToPdfiumAsZeroTerminatedUtf16) {
  // Beyond U+FFFF as a surrogate pair; an empty text is the terminator alone.
  EXPECT_EQ(utf16z("A\U0001D11E"), (std::vector<FPDF_WCHAR>{0x41, 0xD834, 0xDD1E, 0}));
  EXPECT_EQ(utf16z(""), (std::vector<FPDF_WCHAR>{0}));
}

TEST(FormFill, RefusedOrEmptyFillsLeaveTheDocumentAsItWas) {
  auto w = test::spawn_worker();
  DocFile file = test::open_doc(*w, fill_fixture());
  DocFile plain = test::open_doc(*w, test::to_bytes(test::blank_pdf(1)));
  struct Case {
    const char* name;
    const DocFile* doc;
    std::uint64_t annot;
    FieldInput input;
    Outcome outcome;
    std::string message;
  };
  // No case changes its document, so they can share one and come in any order. The combo box has
  // the options 0 and 1, which makes 9 an option past the last. A refusal carries a sentence to
  // show; an unchanged field has none.
  const Case cases[] = {
      {"an option past the last", &file, 2, FieldInput::choice(9), Outcome::Refused, "This field can’t be changed."},
      {"a widget past the last", &file, 99, FieldInput::text("x"), Outcome::Refused, "The field isn’t there any more."},
      {"a document without a form", &plain, 0, FieldInput::click(), Outcome::Refused, "This PDF has no form."},
      // PDFium does not change a read-only box, nor a text to the value it has.
      {"a read-only check box", &file, 3, FieldInput::click(), Outcome::Unchanged, ""},
      {"the same text", &file, 0, FieldInput::text("old"), Outcome::Unchanged, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a case that did change the document fails by itself and not the
    // ones after it.
    const auto before = test::current_bytes(*w, *c.doc);
    auto reply = worker_call_sync(*w, fill_named_field_job(c.input, 0, c.annot, c.doc->id));
    // A refused fill is still a successful call: the refusal is in the reply's outcome, not in the
    // error.
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->outcome, c.outcome);
    EXPECT_EQ(reply->message, c.message);
    EXPECT_EQ(test::current_bytes(*w, *c.doc), before);
  }
  worker_close(*w, file.id);
  auto closed = worker_call_sync(*w, fill_toggle_job(0, 1, file.id));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "The document is closed.");
}

// A page heavy only to draw (a form of thousands of fills, which drawing can't pause
// inside) loads quickly: its fields are read and filled here. A page whose loading is
// heavy (hundreds of thousands of operators) is not loaded for its fields, and a fill
// there says why.
TEST(FormFill, FieldsOnAPageHeavyOnlyToDrawAreFilledAndOnesOnAPageHeavyToLoadAreNot) {
  std::string fills, strokes;
  for (int i = 0; i < 6000; ++i) fills += "0 0 612 792 re f\n";
  // Each line is three operators, so the page's own content holds 600,000 of them. In the other
  // case that content is the single /Fm Do, and the 6000 fills sit in the form it draws.
  for (int i = 0; i < 200000; ++i) strokes += "0 0 m 1 1 l S\n";
  const std::string field = "/Subtype /Widget /FT /Tx /T (t) /V (old) /Rect [100 700 300 720] /DA (/Helv 12 Tf 0 g)";
  struct Case {
    const char* what;
    std::string content, form;
    bool filled;
  };
  const Case cases[] = {{"heavy to draw", "/Fm Do", fills, true}, {"heavy to load", strokes, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = test::spawn_worker();
    DocFile file = test::open_doc(*w, test::to_bytes(test::form_pdf({field}, c.content, c.form)));
    // Both pages count as heavy by this measure, so it can't be what decides whether the fields
    // are read.
    EXPECT_TRUE(worker_call_sync(*w, [id = file.id](Engine& e) { return engine_page_heavy(**engine_doc(e, id), 0); }));
    auto listed = worker_call_sync(*w, fill_fields_job(file.id));
    // A page passed over is no error: the list comes back, only without that page's fields.
    // ReadFormJob is the call that also says which pages were left out.
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), c.filled ? 1u : 0u);
    // Fill mode is told which pages with fields were passed over.
    auto read = worker_call_sync(*w, ReadFormJob{file.id});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fields.size(), listed->size());
    EXPECT_EQ(read->passed_over, c.filled ? std::vector<std::uint64_t>{} : std::vector<std::uint64_t>{0});
    Filled text = fill(*w, file, 0, FieldInput::text("new"));
    if (c.filled) {
      ASSERT_TRUE(text.reply) << text.reply.error();
      EXPECT_EQ(text.reply->outcome, Outcome::Done);
      ASSERT_EQ(text.fields.size(), 1u);
      // The ASSERT on the size comes first, as a page that wasn't loaded would leave nothing to
      // index.
      EXPECT_EQ(text.fields[0].value, "new");
      // The drawing process, which draws the page, is given the filled document.
      const std::string drawn = worker_call_sync(*w, [id = file.id](Engine& e) {
        // Bytes that can't be had become an empty string, in which "(new)" isn't found, so that
        // failure shows up in the check below.
        const auto bytes = engine_measured_bytes(**engine_doc(e, id));
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
      });
      // The value is looked for as a PDF literal string, in its parentheses, which also keeps it
      // from matching "new" inside some other word.
      EXPECT_NE(drawn.find("(new)"), std::string::npos);
    } else {
      ASSERT_TRUE(text.reply) << text.reply.error();
      EXPECT_EQ(text.reply->outcome, Outcome::Refused);
      EXPECT_EQ(text.reply->message, "The fields on page 1 can’t be filled: the page is too large to load.");
    }
  }
}

TEST(FormFill, PagesWhoseFieldsArePassedOverAreNamed) {
  // Pages are counted from 0 here and from 1 in the sentence, so {3} reads "page 4". At most five
  // are named: with seven pages the last two become "and 2 more".
  const std::pair<std::vector<std::uint64_t>, std::string> cases[] = {
      {{}, ""},
      {{3}, "The fields on page 4 can’t be filled: the page is too large to load."},
      {{0, 2}, "The fields on pages 1 and 3 can’t be filled: the pages are too large to load."},
      {{0, 1, 2, 3, 4, 5, 6},
       "The fields on pages 1, 2, 3, 4, 5 and 2 more can’t be filled: the pages are too large to load."},
  };
  // value_or lets the empty list, which may give no sentence at all, be compared with "" like the
  // rest.
  for (const auto& [pages, text] : cases) EXPECT_EQ(form_passed_over_text(pages).value_or(""), text);
}

}  // namespace
}  // namespace norvane
