/*
 * Runs the form-filling calls against a spawned PDF worker and checks what they leave behind:
 * field values, undo steps, the edit version, the status line and the state of typing. Most tests
 * open the sample form in a FillDoc and pass its parts on through a FillDocRef, so the effect of
 * one call is there for the next. One test uses AppShared and Doc instead, where reads and fills
 * are tasks whose results arrive only when doc_tasks_finish runs. The point lookup and the typing
 * size are checked on hand-made fields with no worker.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modes/fill/fill_automation.h"
#include "modes/fill/fill_fields.h"
#include "modes/fill/fill_form_now.h"
#include "pdf/doc_calls.h"
#include "pdf_fixtures.h"
#include "samples/sample.h"
#include "test_support.h"

namespace norvane {
namespace {

// An open document with Fill & Sign's state, as the window keeps them.
struct FillDoc {
  explicit FillDoc(PdfWorker& w, std::vector<std::uint8_t> bytes) : file(test::open_doc(w, std::move(bytes))) {}
  DocFile file;
  FillState fill;
  std::optional<StatusLine> status;
  // Made anew for each call. The fill calls write through it into this object, so a test can look
  // at file, fill and status right after a call.
  FillDocRef ref(PdfWorker& w) { return FillDocRef{w, file, fill, status}; }
};

// The answer as one text: the reply, or "error: " and the failure.
std::string answer(const Expected<std::string>& e) { return e ? *e : "error: " + e.error(); }

// An Expected that holds false still tests as true, so both the success and the value are checked:
// false means the swap failed or had no step to take.
bool stepped(const Expected<bool>& swapped) { return swapped && *swapped; }

// The result points into the current field list, which an edit replaces, so tests that need a
// field across edits copy it. An unknown name throws, which fails the test instead of comparing
// against some empty field.
const FormField& field(PdfWorker& w, FillDoc& d, const std::string& name) {
  for (const FormField& f : *fill_form_fields(d.ref(w)))
    if (f.name == name) return f;
  throw std::runtime_error("no field " + name);
}

TEST(FillForm, FillingByNameAnswersAndRecordsOnlyRealChanges) {
  auto w = test::spawn_worker();
  FillDoc d(*w, sample_membership_form());
  struct Step {
    const char* name;
    const char* value;
    const char* answer;
    std::size_t undo_steps;  // after the step
  };
  // The order matters, as each step acts on the document the steps before it left. "agree" goes
  // on, stays on, is toggled off and stays off, which adds two undo steps for four calls.
  const Step steps[] = {
      {"full_name", "Jane Example", "filled full_name", 1},
      {"agree", "yes", "filled agree", 2},
      {"agree", "yes", "agree already on", 2},
      {"agree", "toggle", "filled agree", 3},
      {"agree", "off", "agree already off", 3},
      {"plot", "Greenhouse", "filled plot", 4},
      {"plot", "Mars", "error: plot has no option Mars", 4},
      {"nickname", "x", "error: no field named nickname", 4},
      // The same text again changes nothing: no step, and not "filled".
      {"full_name", "Jane Example", "full_name already \"Jane Example\"", 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.name) + " " + s.value);
    EXPECT_EQ(answer(fill_set_field_by_name_now(d.ref(*w), s.name, s.value)), s.answer);
    EXPECT_EQ(d.file.undo.size(), s.undo_steps);
  }
  // Four steps for nine calls: one for each answer that starts with "filled", none for the repeats
  // or the errors.
  EXPECT_EQ(test::labels(d.file.undo), std::vector<std::string>(4, "Fill Form"));
  EXPECT_EQ(field(*w, d, "full_name").value, "Jane Example");
  EXPECT_EQ(field(*w, d, "plot").value, "Greenhouse");
  EXPECT_FALSE(d.status);  // filling by name never writes the status line

  // An undo takes back the last fill only.
  ASSERT_TRUE(stepped(worker_swap_bytes(*w, d.file, false)));
  // The plot was the last real change, so its value goes back to empty while the name filled three
  // steps earlier stays.
  EXPECT_EQ(field(*w, d, "plot").value, "");
  EXPECT_EQ(field(*w, d, "full_name").value, "Jane Example");
}

TEST(FillForm, ReadOnlyAndUnfillableFieldsAreRefusedWithoutAChange) {
  auto w = test::spawn_worker();
  // Three widgets that must refuse a value for different reasons: a text field made read-only by
  // /Ff 1, a signature field, and a button whose /Ff makes it a push button.
  FillDoc d(*w, test::to_bytes(test::form_pdf({
                    "/Subtype /Widget /FT /Tx /Ff 1 /T (fixed) /V (v) /Rect [100 700 300 720] /DA (/Helv 12 Tf 0 g)",
                    "/Subtype /Widget /FT /Sig /T (sig) /Rect [100 600 300 640]",
                    "/Subtype /Widget /FT /Btn /Ff 65536 /T (go) /Rect [100 500 160 520]",
                })));
  EXPECT_EQ(answer(fill_set_field_by_name_now(d.ref(*w), "fixed", "new")), "error: This field can’t be changed.");
  EXPECT_EQ(answer(fill_set_field_by_name_now(d.ref(*w), "sig", "x")), "error: sig can’t be filled");
  EXPECT_EQ(answer(fill_set_field_by_name_now(d.ref(*w), "go", "x")), "error: go can’t be filled");
  EXPECT_TRUE(d.file.undo.empty());
  EXPECT_FALSE(d.file.modified);
  EXPECT_EQ(field(*w, d, "fixed").value, "v");

  // A click on it says so in the status line and sends nothing.
  const std::uint64_t version = d.file.version;
  // Page 0, annotation 0 is the read-only "fixed" field, the first widget in the list above.
  fill_begin_field(d.ref(*w), WidgetRef{0, 0});
  ASSERT_TRUE(d.status);
  EXPECT_EQ(d.status->text, "This field can’t be changed.");
  EXPECT_FALSE(d.fill.field_typing);
  EXPECT_EQ(d.file.version, version);
}

TEST(FillForm, TypingIsWrittenOnceWhenItEndsAndOnlyWhenChanged) {
  auto w = test::spawn_worker();
  FillDoc d(*w, sample_membership_form());
  // A copy, since the list it comes from is replaced once the commit below changes the document.
  const FormField email = field(*w, d, "email");
  auto begin_email = [&] { fill_begin_field(d.ref(*w), WidgetRef{email.page, email.annot}); };

  begin_email();
  ASSERT_TRUE(d.fill.field_typing);
  EXPECT_FLOAT_EQ(d.fill.field_typing->size, 11.0f);
  EXPECT_TRUE(d.fill.field_typing->focus_next_frame);
  // Writing to the text directly stands in for the keyboard. Only the text at commit time counts,
  // so going through "typed" and back to empty leaves no undo step.
  d.fill.field_typing->text = "typed";
  d.fill.field_typing->text = "";  // back to the start value
  fill_commit_field_text(d.ref(*w));
  EXPECT_FALSE(d.fill.field_typing);
  EXPECT_TRUE(d.file.undo.empty());

  const std::uint64_t version = d.file.version;
  // The commit above ended the typing even though it wrote nothing, so the field has to be begun
  // again.
  begin_email();
  d.fill.field_typing->text = "x@y.z";
  fill_commit_field_text(d.ref(*w));
  EXPECT_EQ(test::labels(d.file.undo), std::vector<std::string>{"Fill Form"});
  EXPECT_TRUE(d.file.modified);
  EXPECT_GT(d.file.version, version);
  EXPECT_EQ(field(*w, d, "email").value, "x@y.z");  // the list was read again

  // Esc drops what is typed.
  begin_email();
  d.fill.field_typing->text = "dropped";
  EXPECT_TRUE(fill_escape(d.fill));
  // The first Esc has already dropped the typing, so the second finds nothing to close and returns
  // false. The commit after it has no text to write either, and the earlier value stays.
  EXPECT_FALSE(fill_escape(d.fill));
  fill_commit_field_text(d.ref(*w));
  EXPECT_EQ(field(*w, d, "email").value, "x@y.z");
}

TEST(FillForm, ClickingActsByKind) {
  auto w = test::spawn_worker();
  FillDoc d(*w, sample_membership_form());
  const FormField agree = field(*w, d, "agree");
  const FormField plot = field(*w, d, "plot");
  // Each click on a check box writes at once: the first turns it on, the second off, with one undo
  // step each. Undoing one step therefore leaves it checked.
  fill_begin_field(d.ref(*w), WidgetRef{agree.page, agree.annot});
  fill_begin_field(d.ref(*w), WidgetRef{agree.page, agree.annot});
  EXPECT_EQ(test::labels(d.file.undo), (std::vector<std::string>{"Fill Form", "Fill Form"}));
  EXPECT_FALSE(field(*w, d, "agree").checked);
  ASSERT_TRUE(stepped(worker_swap_bytes(*w, d.file, false)));
  EXPECT_TRUE(field(*w, d, "agree").checked);

  fill_begin_field(d.ref(*w), WidgetRef{plot.page, plot.annot});
  EXPECT_EQ(d.fill.choice_popup, (WidgetRef{plot.page, plot.annot}));
  EXPECT_EQ(d.file.undo.size(), 1u);  // opening the list writes nothing
  // Esc closes the list first, then drops the typing.
  fill_begin_field(d.ref(*w), WidgetRef{0, 0});
  ASSERT_TRUE(d.fill.field_typing);
  EXPECT_TRUE(fill_escape(d.fill));
  EXPECT_FALSE(d.fill.choice_popup);
  EXPECT_TRUE(d.fill.field_typing);
}

TEST(FillForm, ReadsTheFieldsOncePerEditVersion) {
  auto w = test::spawn_worker();
  FillDoc d(*w, sample_membership_form());
  const FormFieldsRef first = fill_form_fields(d.ref(*w));
  // The same list is handed out as long as the edit version stands. The fill below raises the
  // version, so the next call reads the fields again into a new list and leaves the first one as
  // it was.
  EXPECT_EQ(fill_form_fields(d.ref(*w)), first);
  ASSERT_TRUE(fill_set_field_by_name_now(d.ref(*w), "phone", "555"));
  const FormFieldsRef after = fill_form_fields(d.ref(*w));
  EXPECT_NE(after, first);
  // Index 2 is the phone field in this form.
  EXPECT_EQ(first->at(2).value, "");  // a list once handed out never changes
  EXPECT_EQ(after->at(2).value, "555");
}

TEST(FillForm, InTheWindowTheReadAndTheFillAreTakenInOnLaterFrames) {
  AppShared app;
  app.worker = test::spawn_worker();
  // With waiting off, a call starts its task and returns before the result is there. The results
  // come in through doc_tasks_finish, which stands for the later frames.
  app.tasks_wait = false;  // as in the window
  Doc doc;
  doc.file = test::open_doc(*app.worker, sample_membership_form());
  // The first look at the fields starts their read and shows none meanwhile.
  EXPECT_TRUE(fill_form_fields(fill_doc_ref(app, doc))->empty());
  EXPECT_TRUE(doc_busy(doc));
  EXPECT_TRUE(fill_form_fields(fill_doc_ref(app, doc))->empty());
  EXPECT_EQ(doc.tasks.size(), 1u);  // one read, however many frames ask
  doc_tasks_finish(app, doc);
  const FormFieldsRef read = fill_form_fields(fill_doc_ref(app, doc));
  ASSERT_FALSE(read->empty());

  // The outer optional tells "not answered yet" from an answer, which may itself be a failure.
  std::optional<Expected<std::string>> said;
  fill_set_field_by_name(fill_doc_ref(app, doc), "phone", "555",
                         [&said](FillDocRef, Expected<std::string> answer) { said.emplace(std::move(answer)); });
  EXPECT_FALSE(said);
  EXPECT_TRUE(doc.file.undo.empty());
  doc_tasks_finish(app, doc);
  ASSERT_TRUE(said && *said);
  EXPECT_EQ(**said, "filled phone");
  EXPECT_EQ(test::labels(doc.file.undo), std::vector<std::string>{"Fill Form"});
  // While a field is typed into, no read holds the page: the last list stands in.
  doc.fill.field_typing = FieldTyping{};
  // The fill has moved the document to a new version, so this list is out of date. It is still
  // returned, and no task is started, because a field is being typed into.
  EXPECT_EQ(fill_form_fields(fill_doc_ref(app, doc)), read);
  EXPECT_FALSE(doc_busy(doc));
  doc.fill.field_typing.reset();
  // The list of the new version comes through the next read.
  EXPECT_EQ(fill_form_fields(fill_doc_ref(app, doc)), read);
  EXPECT_TRUE(doc_busy(doc));
  doc_tasks_finish(app, doc);
  EXPECT_EQ(fill_form_fields(fill_doc_ref(app, doc))->at(2).value, "555");
}

TEST(FillForm, FieldUnderAPoint) {
  auto f = [](std::string name, FormFieldKind kind, float x0, float y0, float x1, float y1, std::uint64_t page = 0) {
    FormField out;
    out.name = std::move(name);
    out.kind = kind;
    out.page = page;
    out.x0 = x0, out.y0 = y0, out.x1 = x1, out.y1 = y1;
    return out;
  };
  // The point (15, 15) on page 0 lies in the first three fields. "outer" covers 10000 square
  // points, "inner" and "same" 100 each, so the smaller ones win and list order picks "inner".
  const std::vector<FormField> fields = {
      f("outer", FormFieldKind::Text, 0, 0, 100, 100),
      f("inner", FormFieldKind::CheckBox, 10, 10, 20, 20),
      f("same", FormFieldKind::Text, 10, 10, 20, 20),
      f("button", FormFieldKind::PushButton, 200, 200, 300, 300),
      f("other page", FormFieldKind::Text, 0, 0, 100, 100, 1),
  };
  struct Case {
    std::uint64_t page;
    float x, y;
    const char* found;  // null for none
  };
  // No comparison with NaN holds, so a point with such a coordinate must land in no field.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {0, 50, 50, "outer"},      {0, 15, 15, "inner"},    // the smaller area, the earlier of equals
      {0, 100, 0, "outer"},      {0, 250, 250, nullptr},  // edges count; push buttons never
      {1, 15, 15, "other page"}, {0, nan, 15, nullptr},  {2, 15, 15, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " " << c.x << " " << c.y);
    const FormField* hit = fill_field_at(fields, c.page, c.x, c.y);
    if (!c.found) {
      EXPECT_EQ(hit, nullptr);
    } else {
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->name, c.found);
    }
  }
}

TEST(FillForm, TypingSizeFromTheFieldOrItsHeight) {
  FormField f;
  // With no size of its own, the field gets one from its height: 20 gives 12.4, which is 0.62 of
  // it. At 30 the same share would be 18.6 and is held to 14; at 8 it would be 4.96 and is raised
  // to 6.
  f.y1 = 20;
  EXPECT_FLOAT_EQ(fill_typing_size(f), 12.4f);
  f.y1 = 30;
  EXPECT_FLOAT_EQ(fill_typing_size(f), 14.0f);
  f.y1 = 8;
  EXPECT_FLOAT_EQ(fill_typing_size(f), 6.0f);
  // A size set on the field wins over the height, which is still 8 here.
  f.size = 9.5f;
  EXPECT_FLOAT_EQ(fill_typing_size(f), 9.5f);
}

TEST(FillForm, PrintedFieldLines) {
  auto w = test::spawn_worker();
  FillDoc d(*w, sample_membership_form());
  FieldTyping typing;
  typing.page = 0;
  typing.annot = 1;
  typing.text = "a \"b\"";
  const auto lines = fill_field_lines(*fill_form_fields(d.ref(*w)), typing);
  // Five fields and one closing line for the field being typed into. Pages print counted from 1,
  // so page 0 shows as p1, while the annotation number prints as it is; quotes inside the text
  // come out escaped.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0],
            "field p1 full_name text value=\"\" checked=false options=[] rect=[190.0, 619.0, 540.0, 641.0] size=11");
  EXPECT_EQ(lines[3],
            "field p1 plot combo value=\"\" checked=false options=[\"North beds\", \"South beds\", \"Greenhouse\", "
            "\"Orchard row\"] rect=[190.0, 469.0, 540.0, 491.0] size=11");
  EXPECT_EQ(lines[5], "editing p1 annot 1 text=\"a \\\"b\\\"\"");
}

}  // namespace
}  // namespace norvane
