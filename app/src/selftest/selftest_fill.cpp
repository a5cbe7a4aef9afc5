// Self-test group "Fill & Sign: form fields": the membership form and the engine sample
// filled through the form filling, undone, redone, saved, and read back the way other
// readers read them.
#include "selftest/selftest.h"

#include <algorithm>

#include <fmt/format.h>

#include <qpdf/QPDF.hh>

#include "base/text.h"
#include "documents/save.h"
#include "modes/fill/fill_form_now.h"
#include "ops_document.h"
#include "pdf/doc_calls.h"
#include "pdf/form_test_jobs.h"
#include "sample_engine.h"
#include "samples/sample.h"

namespace norvane {

namespace {

// The names typed into the forms: a first and a last name of 9 characters, and one of 7.
constexpr std::string_view kFirstTestName = "Ada Lopez";
// Differs from the first name, so a value read back from one form can't be mistaken for the
// other's.
constexpr std::string_view kSecondTestName = "Tom Lee";

// A rectangle on the first page, with x0 < x1 and y0 < y1, in the order fill_test_render_job takes
// its corners.
struct PageRect {
  float x0, y0, x1, y1;
};
constexpr PageRect kTypedValueRect{193, 622, 537, 638};  // full_name on the membership form
// A square of 14 by 14 around the box.
constexpr PageRect kCheckMarkRect{73, 421, 87, 435};     // agree on the membership form
constexpr PageRect kSampleValueRect{74, 102, 270, 122};  // name on the engine sample

// Counts dark pixels in one rectangle of the first page, on the PDF thread. It draws the bytes it
// is given and not the open document, so it shows what was saved. The bytes are taken by value,
// which lets callers go on using theirs.
std::uint64_t dark_pixels(PdfWorker& worker, std::vector<std::uint8_t> bytes, const PageRect& r) {
  return worker_call_sync(worker, fill_test_render_job(std::move(bytes), 0, r.x0, r.y0, r.x1, r.y1));
}

// The pointer points into the list passed in, so it must not be used once that list is replaced by
// a newer one. With equal names the first wins, and a missing name gives null.
const FormField* first_named(const std::vector<FormField>& fields, std::string_view name) {
  auto it = std::find_if(fields.begin(), fields.end(), [&](const FormField& f) { return f.name == name; });
  return it == fields.end() ? nullptr : &*it;
}

std::string debug_reply(const Expected<std::string>& r) {
  return r ? "Ok(" + debug_quoted(*r) + ")" : "Err(" + debug_quoted(r.error()) + ")";
}

std::string debug_facts(const std::optional<SavedFieldFacts>& facts) {
  if (!facts) return "no field found";
  return fmt::format("V={} AS={} AP/N={}", debug_quoted(facts->value), debug_quoted(facts->state), facts->appearance);
}

// All three must hold: the field was found, it has a normal appearance, and its value is exactly
// the expected text. A value alone isn't enough, as a reader that draws no form data would show
// nothing.
bool has_value_and_appearance(const std::optional<SavedFieldFacts>& facts, std::string_view value) {
  return facts && facts->appearance && facts->value == value;
}

// Fills, undoes, redoes and saves the membership form.
void form_checks(SelfTestContext& ctx, SelfTestDoc& doc, std::uint64_t before) {
  PdfWorker& worker = *ctx.app.worker;
  FillState state;
  FillDocRef fill{worker, doc.file, state, doc.status};

  FormFieldsRef fields = fill_form_fields(fill);
  // Captures the list variable by reference, so it looks at whatever list was fetched last. A
  // missing field gives no kind, which equals none of the kinds compared below and fails the check
  // without reading through null.
  auto kind_of = [&](std::string_view name) {
    const FormField* f = first_named(*fields, name);
    return f ? std::optional(f->kind) : std::nullopt;
  };
  std::string listing;
  for (const FormField& f : *fields)
    listing += fmt::format("{}{} {}", listing.empty() ? "" : ", ", f.name, form_field_kind_word(f.kind));
  selftest_check(ctx, "lists the form's fields with their kinds",
                 fields->size() == 5 && kind_of("full_name") == FormFieldKind::Text &&
                     kind_of("agree") == FormFieldKind::CheckBox && kind_of("plot") == FormFieldKind::ComboBox,
                 listing);
  const FormField* plot = first_named(*fields, "plot");
  const std::size_t options = plot ? plot->options.size() : 0;
  selftest_check(ctx, "a choice field lists its options", options == 4, std::to_string(options));

  const auto name = fill_set_field_by_name_now(fill, "full_name", kFirstTestName);
  const auto agree = fill_set_field_by_name_now(fill, "agree", "on");
  const auto choice = fill_set_field_by_name_now(fill, "plot", "Greenhouse");
  // The list fetched before the fills holds the old values, so it is fetched again after each
  // change. From here on plot must not be used, as it points into the earlier list.
  fields = fill_form_fields(fill);
  // A missing field reads as empty text, the same as an unfilled one. The undo check expects empty
  // text, so it also needs the redo to bring "Greenhouse" back.
  auto value_of = [&](std::string_view n) {
    const FormField* f = first_named(*fields, n);
    return f ? f->value : std::string();
  };
  const FormField* agree_field = first_named(*fields, "agree");
  std::string detail = fmt::format("{} {} {}", debug_reply(name), debug_reply(agree), debug_reply(choice));
  for (const FormField& f : *fields) detail += fmt::format(" {}={} on={}", f.name, debug_quoted(f.value), f.checked);
  selftest_check(ctx, "fills a text field, a checkbox and a choice",
                 name && agree && choice && value_of("full_name") == kFirstTestName && agree_field &&
                     agree_field->checked && value_of("plot") == "Greenhouse",
                 detail);

  // false steps back and true steps forward. One undo takes back the latest fill only, which is
  // why the choice field, filled last, is the one watched.
  const auto undone = worker_swap_bytes(worker, doc.file, false);
  fields = fill_form_fields(fill);
  const std::string after_undo = value_of("plot");
  const auto redone = worker_swap_bytes(worker, doc.file, true);
  fields = fill_form_fields(fill);
  const std::string after_redo = value_of("plot");
  // Each call must have succeeded and also have answered true, hence the test of the result and
  // then of its value.
  selftest_check(ctx, "undo takes a filled value back, redo fills it again",
                 undone && *undone && redone && *redone && after_undo.empty() && after_redo == "Greenhouse",
                 fmt::format("{} → {}", debug_quoted(after_undo), debug_quoted(after_redo)));

  const std::filesystem::path path = ctx.folder / "filled-form.pdf";
  const bool saved = save_doc_to(ctx.app, doc.file, doc.status, path);
  const std::vector<std::uint8_t> bytes = selftest_read_file(path);
  // Reads the dictionaries of the saved file directly instead of asking the form code that wrote
  // them, so a mistake shared by its writing and reading side would still show.
  const auto name_facts = saved_field_facts(bytes, "full_name");
  const auto agree_facts = saved_field_facts(bytes, "agree");
  const auto plot_facts = saved_field_facts(bytes, "plot");
  selftest_check(ctx, "the saved text field has /V and an appearance stream",
                 saved && has_value_and_appearance(name_facts, kFirstTestName), debug_facts(name_facts));
  // The box was filled with the word "on", but the file must hold the state name "On". Both /V and
  // /AS are compared, since one carries the field's value and the other picks the appearance that
  // is drawn.
  selftest_check(ctx, "the saved checkbox is on (/V and /AS)",
                 has_value_and_appearance(agree_facts, "On") && agree_facts->state == "On", debug_facts(agree_facts));
  selftest_check(ctx, "the saved choice has /V and an appearance stream",
                 has_value_and_appearance(plot_facts, "Greenhouse"), debug_facts(plot_facts));

  const std::uint64_t after = dark_pixels(worker, bytes, kTypedValueRect);
  // The rectangle must have been empty before, or the dark pixels could belong to the form's own
  // print and prove nothing about the typed value.
  selftest_check(ctx, "a plain reader shows the typed value (drawn without form data)", before == 0 && after >= 41,
                 fmt::format("{} → {} dark pixels", before, after));
  const std::uint64_t mark = dark_pixels(worker, bytes, kCheckMarkRect);
  selftest_check(ctx, "a plain reader shows the check mark", mark >= 21, fmt::format("{} dark pixels", mark));
}

// Fills the engine sample's field, whose widget has no appearance of its own.
void engine_sample_check(SelfTestContext& ctx) {
  PdfWorker& worker = *ctx.app.worker;
  const std::string made = core::build_sample_pdf();
  auto opened = selftest_open_fixture(ctx, std::vector<std::uint8_t>(made.begin(), made.end()), "engine-sample.pdf");
  if (!opened) return;
  SelfTestDoc& doc = *opened;
  FillState state;
  FillDocRef fill{worker, doc.file, state, doc.status};
  const auto filled = fill_set_field_by_name_now(fill, "name", kSecondTestName);
  const std::filesystem::path path = ctx.folder / "filled-sample.pdf";
  const bool saved = save_doc_to(ctx.app, doc.file, doc.status, path);
  const std::vector<std::uint8_t> bytes = selftest_read_file(path);
  const auto facts = saved_field_facts(bytes, "name");
  const std::uint64_t ink = dark_pixels(worker, bytes, kSampleValueRect);
  const auto texts = worker_bytes_page_texts(worker, bytes, std::nullopt);
  // The emptiness test has to come before texts[0] is read. Finding the page's own words again
  // shows that filling the field left the page content in place.
  const bool text_kept = texts && texts->page_count == 2 && !texts->texts.empty() &&
                         texts->texts[0].find("Form secret") != std::string::npos;
  selftest_check(ctx, "fills the engine sample's field: /V, /AP, visible, text intact",
                 filled && saved && has_value_and_appearance(facts, kSecondTestName) && ink >= 41 && text_kept,
                 fmt::format("{} {} ink {}", debug_reply(filled), debug_facts(facts), ink));
  worker_close(worker, doc.file.id);
}

// One UTF-16BE text (after its byte-order mark) as UTF-8.
std::string utf16be_text(std::string_view bytes) {
  std::string le;
  le.reserve(bytes.size());
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    le.push_back(bytes[i + 1]);
    le.push_back(bytes[i]);
  }
  return utf16le_to_utf8(le.data(), le.size());
}

}  // namespace

std::string pdf_object_text(QPDFObjectHandle object) {
  // qpdf reports damaged objects by throwing. One of them must not end the run, so it counts as
  // empty text.
  try {
    if (object.isName()) {
      std::string name = object.getName();
      if (!name.empty() && name.front() == '/') name.erase(0, 1);
      return valid_utf8(name);
    }
    if (object.isString()) {
      const std::string raw = object.getStringValue();
      // The casts are needed because char may be signed, in which case the byte 0xFE would be
      // negative and never equal 0xFE.
      if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE && static_cast<unsigned char>(raw[1]) == 0xFF)
        return utf16be_text(std::string_view(raw).substr(2));
      std::string out;
      // Takes each byte as the code point of the same number: 0x41 gives A, and 0xE9 gives é,
      // which is two bytes in UTF-8. The unsigned loop variable keeps bytes above 0x7F from
      // turning negative.
      for (unsigned char c : raw) append_utf8(out, c);
      return out;
    }
  } catch (const std::exception&) {}
  return {};
}

std::optional<SavedFieldFacts> saved_field_facts(const std::vector<std::uint8_t>& bytes, std::string_view name) {
  if (bytes.empty()) return std::nullopt;
  // Opens without a password, so a protected file gives no facts. The document has to outlive the
  // loop, because the object handles belong to it.
  auto doc = core::open_document(bytes, std::nullopt);
  if (!doc) return std::nullopt;
  try {
    for (QPDFObjectHandle object : doc.value().pdf->getAllObjects()) {
      if (!object.isDictionary() || object.isStream()) continue;
      // Compares the decoded text, so a name stored as UTF-16BE matches as well as a plain one.
      if (!object.hasKey("/T") || pdf_object_text(object.getKey("/T")) != name) continue;
      SavedFieldFacts facts;
      facts.value = object.hasKey("/V") ? pdf_object_text(object.getKey("/V")) : std::string();
      facts.state = object.hasKey("/AS") ? pdf_object_text(object.getKey("/AS")) : std::string();
      // For a missing key qpdf hands back a null object, which is not a dictionary, so a field
      // without /AP simply gets false.
      QPDFObjectHandle ap = object.getKey("/AP");
      facts.appearance = ap.isDictionary() && ap.hasKey("/N");
      return facts;
    }
  } catch (const std::exception&) {}
  return std::nullopt;
}

void fill_self_test(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Fill & Sign: form fields");
  PdfWorker& worker = *ctx.app.worker;
  const PdfBytes form = sample_membership_form();
  // Has to be counted on the blank form, before anything is filled in; form_checks compares its
  // own count with this one.
  const std::uint64_t before = dark_pixels(worker, form, kTypedValueRect);
  auto opened = selftest_open_fixture(ctx, form, "form.pdf");
  // Without the form the engine sample and signature groups are left out too; the failed open is
  // already counted.
  if (!opened) return;
  form_checks(ctx, *opened, before);
  engine_sample_check(ctx);
  // The signature groups go on with the filled form and close it.
  fill_signature_self_test(ctx, *opened, kFirstTestName);
}

}  // namespace norvane
