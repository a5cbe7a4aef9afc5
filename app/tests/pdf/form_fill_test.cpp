#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/form_fields.h"
#include "pdf/form_fill.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

using Outcome = FieldFillReply::Outcome;

// A text field, a check box with its two appearances, a combo box and a read-only
// check box, in that annotation order.
test::Bytes fill_fixture() {
  return test::to_bytes(test::form_pdf({
      "/Subtype /Widget /FT /Tx /T (t) /V (old) /Rect [100 700 300 720] /DA (/Helv 12 Tf 0 g)",
      "/Subtype /Widget /FT /Btn /T (c) /V /Off /AS /Off /Rect [100 650 116 666] /AP << /N << /Yes {on} /Off {off} >> "
      ">>",
      "/Subtype /Widget /FT /Ch /Ff 131072 /T (p) /Opt [(a) (b)] /Rect [100 600 300 620] /DA (/Helv 10 Tf 0 g)",
      "/Subtype /Widget /FT /Btn /Ff 1 /T (locked) /V /Off /AS /Off /Rect [100 550 116 566] "
      "/AP << /N << /Yes {on} /Off {off} >> >>",
  }));
}

struct Filled {
  Expected<FieldFillReply> reply;
  std::vector<FormField> fields;
};

Filled fill(PdfWorker& w, const DocFile& file, std::uint64_t annot, FieldInput input) {
  Filled out{worker_call_sync(w, fill_named_field_job(std::move(input), 0, annot, file.id)), {}};
  auto fields = worker_call_sync(w, fill_fields_job(file.id));
  if (fields) out.fields = *fields;
  return out;
}

TEST(FormFill, TextCheckBoxAndChoiceAreFilledThroughTheFormFilling) {
  auto w = test::spawn_worker();
  DocFile file = test::open_doc(*w, fill_fixture());
  const auto first = test::current_bytes(*w, file);

  Filled text = fill(*w, file, 0, FieldInput::text("Zoë Łódź"));
  ASSERT_TRUE(text.reply) << text.reply.error();
  EXPECT_EQ(text.reply->outcome, Outcome::Done);
  EXPECT_EQ(test::with_id_removed(text.reply->before), first);  // the bytes from before the fill
  EXPECT_EQ(text.fields[0].value, "Zoë Łódź");

  Filled emptied = fill(*w, file, 0, FieldInput::text(""));
  EXPECT_EQ(emptied.reply->outcome, Outcome::Done);
  EXPECT_EQ(emptied.fields[0].value, "");

  Filled on = fill(*w, file, 1, FieldInput::click());
  EXPECT_EQ(on.reply->outcome, Outcome::Done);
  EXPECT_TRUE(on.fields[1].checked);
  Filled off = fill(*w, file, 1, FieldInput::click());
  EXPECT_FALSE(off.fields[1].checked);

  Filled chosen = fill(*w, file, 2, FieldInput::choice(1));
  EXPECT_EQ(chosen.reply->outcome, Outcome::Done);
  EXPECT_EQ(chosen.fields[2].value, "b");
  EXPECT_EQ(chosen.fields[2].selected, 1u);
}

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
    const auto before = test::current_bytes(*w, *c.doc);
    auto reply = worker_call_sync(*w, fill_named_field_job(c.input, 0, c.annot, c.doc->id));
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

}  // namespace
}  // namespace norvane
