/*
 * Builds small PDFs in memory, opens them on a PDF worker and checks what the fill_fields_job
 * reads back from their form widgets. Two tests cover the reading in depth, one with a widget of
 * each kind and one with fields whose value and widget states disagree. They get their list
 * through read_fields, which turns a failed job into a test failure and an empty list. The
 * remaining tests cover a document without a form, a closed document, and the font size taken from
 * a default appearance string, which needs no worker.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "pdf/doc_calls.h"
#include "pdf/form_fields.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

// The check is EXPECT because ASSERT can't be used in a function that returns a value. A failed
// read therefore goes on with an empty list, and the callers stop at their own ASSERT on the size
// before they index into it.
std::vector<FormField> read_fields(PdfWorker& w, const DocFile& file) {
  auto fields = worker_call_sync(w, fill_fields_job(file.id));
  EXPECT_TRUE(fields) << fields.error();
  return fields ? *fields : std::vector<FormField>{};
}

// Returns a reference into the caller's vector, so the vector must outlive it. With two fields of
// one name the first is returned; a missing name throws, which fails the test at once instead of
// reading past the end.
const FormField& named(const std::vector<FormField>& fields, const std::string& name) {
  for (const FormField& f : fields)
    if (f.name == name) return f;
  throw std::runtime_error("no field " + name);
}

TEST(FormFields, ReadsEveryWidgetWithItsKindValueFlagsAndSize) {
  std::string many;
  // 600 options, o0 to o599, are more than the reader returns: the list box below comes back with
  // 500, the last of them o499.
  for (int i = 0; i < 600; ++i) many += fmt::format("(o{}) ", i);
  const std::string ticks = "/AP << /N << /Yes {on} /Off {off} >> >>";
  auto w = test::spawn_worker();
  // The order of the entries matters: fields[0] and the annot numbers checked below count from
  // this list, and the link sits in the middle so that the two ways of counting differ after it.
  DocFile file = test::open_doc(
      *w, test::to_bytes(test::form_pdf({
              // corners swapped; read-only and multiline
              "/Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [300 700 100 680] /DA (/Helv 11.5 Tf 0 g) /Ff 4097",
              "/Subtype /Widget /FT /Tx /T (auto) /Rect [100 640 300 660] /DA (/Helv 0 Tf 0 g) /Ff 8192",
              "/Subtype /Widget /FT /Tx /T (broken) /Rect [100 600 300 620] /DA (/Helv Tf 0 g)",
              "/Subtype /Link /Rect [0 0 10 10]",
              "/Subtype /Widget /FT /Btn /T (on) /V /Yes /AS /Yes /Rect [100 560 116 576] " + ticks,
              "/Subtype /Widget /FT /Btn /T (off) /V /Off /AS /Off /Rect [100 530 116 546] " + ticks,
              "/Subtype /Widget /FT /Btn /Ff 32768 /T (radio) /V /Yes /AS /Off /Rect [100 500 116 516] " + ticks,
              "/Subtype /Widget /FT /Ch /Ff 2097152 /T (many) /Opt [" + many +
                  "] /V [(o1) (o3)] /I [1 3] /Rect [100 300 300 480] /DA (/Helv 10 Tf 0 g)",
              "/Subtype /Widget /FT /Ch /Ff 131072 /T (pick) /Opt [(a) (b)] /V (b) /Rect [100 260 300 280] "
              "/DA (/Helv 10 Tf 0 g)",
              "/Subtype /Widget /FT /Btn /Ff 65536 /T (go) /Rect [100 220 160 240]",
              "/Subtype /Widget /FT /Sig /T (sig) /Rect [100 180 300 200]",
          })));
  const std::vector<FormField> fields = read_fields(*w, file);
  ASSERT_EQ(fields.size(), 10u);  // the link is no field

  // Read by position, not by name, so this also checks that the first widget comes first.
  const FormField& name = fields[0];
  EXPECT_EQ(name.name, "name");
  EXPECT_EQ(name.kind, FormFieldKind::Text);
  EXPECT_EQ(name.value, "Ann");
  EXPECT_EQ(name.annot, 0u);
  // The file gives the corners as 300 700 100 680; they are read with the smaller x and y first,
  // so x0 is 100 and y0 is 680.
  EXPECT_EQ((std::vector<float>{name.x0, name.y0, name.x1, name.y1}), (std::vector<float>{100, 680, 300, 700}));
  // /Ff 4097 is 4096 + 1, two flags in one number, so one field shows that the bits are told apart
  // and that the password bit, 8192, stays unset.
  EXPECT_TRUE(name.read_only && name.multiline && !name.password);
  EXPECT_FLOAT_EQ(name.size, 11.5f);
  EXPECT_TRUE(named(fields, "auto").password);
  // A size of 0 has two sources here: "auto" states 0 itself, while "broken" has a font name and
  // no number before Tf.
  EXPECT_EQ(named(fields, "auto").size, 0.0f);
  EXPECT_EQ(named(fields, "broken").size, 0.0f);

  // Check boxes read on or off, their value the export value or "Off"; a radio button
  // whose appearance is off is off.
  EXPECT_TRUE(named(fields, "on").checked);
  EXPECT_EQ(named(fields, "on").value, "Yes");
  // annot is the widget's place among all the page's annotations, not among the fields: the link
  // at 3 is counted, so this box is annotation 4 although it is the fourth field, fields[3].
  EXPECT_EQ(named(fields, "on").annot, 4u);
  EXPECT_FALSE(named(fields, "off").checked);
  EXPECT_EQ(named(fields, "radio").kind, FormFieldKind::RadioButton);
  // Its /V is Yes while its /AS is Off, so reading the value alone would wrongly give a checked
  // button.
  EXPECT_FALSE(named(fields, "radio").checked);

  const FormField& list = named(fields, "many");
  EXPECT_EQ(list.kind, FormFieldKind::ListBox);
  EXPECT_EQ(list.options.size(), 500u);
  EXPECT_EQ(list.options[499], "o499");
  // /I [1 3] selects o1 and o3, but the field holds a single index, so only 1 is kept.
  EXPECT_EQ(list.selected, 1u);  // the first of two selected
  EXPECT_EQ(named(fields, "pick").kind, FormFieldKind::ComboBox);
  EXPECT_EQ(named(fields, "pick").selected, 1u);
  EXPECT_EQ(named(fields, "go").kind, FormFieldKind::PushButton);
  EXPECT_EQ(named(fields, "sig").kind, FormFieldKind::Signature);
  // Options belong to list and combo boxes only; every other kind must leave them empty.
  for (const FormField& f : fields) {
    if (f.kind != FormFieldKind::ListBox && f.kind != FormFieldKind::ComboBox) {
      EXPECT_TRUE(f.options.empty());
    }
  }
}

// Radio groups (a parent field with widget kids) and check boxes whose field value and
// widget states tell different stories: a widget is on when its /AS names a state
// other than Off.
TEST(FormFields, CheckBoxAndRadioStatesFollowTheWidgetsAppearanceState) {
  // The names in state and on keep their leading slash because they are pasted into the PDF text
  // as they are. A widget that is off still names its on state, so both appearances exist for it.
  struct Widget {
    const char* field;  // the parent field's name
    const char* state;  // /AS
    const char* on;     // the normal appearance's state other than Off
    bool checked;
  };
  struct Field {
    const char* name;
    const char* entries;  // /FT, /Ff, /V, /Opt
  };
  const Field groups[] = {
      {"agreed", "/FT /Btn /Ff 49152 /V /B"},  // value and states agree
      {"unset", "/FT /Btn /Ff 49152"},         // no value, one button on
      {"stale", "/FT /Btn /Ff 49152 /V /A"},   // the value names another button
      {"listed", "/FT /Btn /Ff 49152 /V /1 /Opt [(Apple) (Pear)]"},
      {"tick", "/FT /Btn /V /Off"},  // a check box whose value is off
  };
  // Keep these rows grouped by field, in the order of groups. The annotations are written group by
  // group, and the loop at the end compares read[i] with widgets[i]; a row out of its group would
  // be held against another widget.
  const Widget widgets[] = {
      {"agreed", "/Off", "/A", false}, {"agreed", "/B", "/B", true},   {"unset", "/C", "/C", true},
      {"unset", "/Off", "/D", false},  {"stale", "/Off", "/A", false}, {"stale", "/E", "/E", true},
      {"listed", "/Off", "/0", false}, {"listed", "/1", "/1", true},   {"tick", "/Yes", "/Yes", true},
      {"tick", "/Off", "/Yes", false},
  };
  test::PdfBuilder b;
  // Numbers are reserved first because the objects point at each other: the page names the tree
  // and the tree the page, and each widget needs its page's number before the page is written.
  const int root = b.reserve(), tree = b.reserve(), page = b.reserve();
  const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 16 16]";
  const int on = b.add_stream(box, "0 g 3 3 10 10 re f");
  const int off = b.add_stream(box, "0 G 0.5 0.5 15 15 re S");
  std::string fields, annots;
  std::vector<int> parents;
  // The parents also get their numbers before any widget exists, since a widget names its /Parent.
  // Their contents follow once the list of kids is known.
  for (std::size_t g = 0; g < std::size(groups); ++g) {
    parents.push_back(b.reserve());
    fields += fmt::format("{} 0 R ", parents.back());
  }
  for (std::size_t g = 0; g < std::size(groups); ++g) {
    std::string kids;
    for (std::size_t i = 0; i < std::size(widgets); ++i) {
      if (std::string(widgets[i].field) != groups[g].name) continue;
      // Each widget is 16 points wide with a gap of 4: for i = 3 it spans x from 80 to 96. All of
      // them share the same two appearance streams.
      const int n =
          b.add(fmt::format("<< /Type /Annot /Subtype /Widget /P {} 0 R /Parent {} 0 R /Rect [{} 700 {} 716] /AS {} "
                            "/AP << /N << {} {} 0 R /Off {} 0 R >> >> >>",
                            page, parents[g], 20 + 20 * i, 36 + 20 * i, widgets[i].state, widgets[i].on, on, off));
      kids += fmt::format("{} 0 R ", n);
      annots += fmt::format("{} 0 R ", n);
    }
    b.set(parents[g], fmt::format("<< /T ({}) {} /Kids [{}] >>", groups[g].name, groups[g].entries, kids));
  }
  b.set(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", tree, annots));
  b.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
  b.set(root, fmt::format("<< /Type /Catalog /Pages {} 0 R /AcroForm << /Fields [{}] >> >>", tree, fields));

  auto w = test::spawn_worker();
  DocFile file = test::open_doc(*w, test::to_bytes(b.finish(root)));
  const std::vector<FormField> read = read_fields(*w, file);
  // An ASSERT, because the loop indexes widgets by the length of what was read.
  ASSERT_EQ(read.size(), std::size(widgets));
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, widgets[i].field);
    EXPECT_EQ(read[i].checked, widgets[i].checked)
        << "widget " << i << " of " << widgets[i].field << " at " << widgets[i].state;
  }
}

TEST(FormFields, NoFormReadsNothingAndAClosedDocumentSaysSo) {
  auto w = test::spawn_worker();
  DocFile plain = test::open_doc(*w, test::to_bytes(test::blank_pdf(2)));
  EXPECT_TRUE(read_fields(*w, plain).empty());
  // No fields and no document are different answers: the open document gave an empty list, the
  // closed one must give an error.
  worker_close(*w, plain.id);
  auto closed = worker_call_sync(*w, fill_fields_job(plain.id));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "The document is closed.");
}

TEST(FormFields, SizeFromTheDefaultAppearance) {
  // from_pdfium is the size to fall back on, used only when the string has no Tf at all. The
  // values 0.25 and 0.5 differ from 0, so a wrong fallback shows: "Tf /Helv 12" must give 0, not
  // 0.25, and the 12 after Tf doesn't count either.
  struct Case {
    const char* da;
    float from_pdfium;
    float size;
  };
  const Case cases[] = {
      {"/Helv 0 Tf 0 g", 0, 0},
      {"/Helv 11.5 Tf 0 g", 0, 11.5f},
      {"/Helv Tf 0 g", 0, 0},            // the piece before Tf is no number
      {"Tf /Helv 12", 0.25f, 0},         // Tf first
      {"0 g", 0.5f, 0.5f},               // no Tf: PDFium's size stays
      {"/Helv\u00A012\u2003Tf", 0, 12},  // Unicode white space separates
      {"/Helv  9   Tf 1 Tf", 0, 9},      // the first Tf counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.da);
    EXPECT_FLOAT_EQ(form_field_size_from_da(c.da, c.from_pdfium), c.size);
  }
}

}  // namespace
}  // namespace norvane
