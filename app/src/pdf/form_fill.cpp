/*
 * Fills one widget by sending PDFium's form filling the events a user would cause: a click, typed
 * text or a chosen option. FillFieldJob runs form_set_field_value inside
 * engine_change_with_snapshot, which saves the document first and puts it back unless the outcome
 * is Changed. That outcome comes from reading the widget before the input and again after the
 * focus is lost, and comparing the two records.
 */
#include "pdf/form_fill.h"
#include "pdf/content_guard.h"
#include "pdf/markup_rects.h"

#include <climits>

#include <fmt/format.h>

#include "pdf/doc.h"
#include "pdf/form_fields.h"

namespace norvane {

namespace {

// What a fill may change of a widget.
bool same_state(const std::optional<FormField>& a, const std::optional<FormField>& b) {
  // Two missing records count as equal; a widget that can be read on one side only counts as
  // changed.
  if (!a || !b) return !a && !b;
  return a->value == b->value && a->checked == b->checked && a->selected == b->selected;
}

}  // namespace

Expected<FieldChange> form_set_field_value(OpenDoc& doc, std::uint64_t page_index, std::uint64_t annot_index,
                                           FieldInput input) {
  if (!doc.form) return unexpected(std::string("This PDF has no form."));
  const Pdfium& pdfium = *doc.pdfium;
  FPDF_FORMHANDLE form = doc.form;
  // A page out of range isn't loaded and ends in the same "couldn’t be loaded" error as one that
  // fails to load.
  const bool page_in_range = page_index < pdfium_page_count(pdfium, doc.doc) && page_index <= INT_MAX;
  // Filling loads the page here: not one whose loading is heavy or unbounded.
  if (page_in_range && !engine_page_loads_lightly(doc, page_index))
    return unexpected(*form_passed_over_text({page_index}));
  PageCloser page{pdfium, page_in_range ? engine_load_page(doc, page_index) : nullptr};
  if (!page.page) return unexpected(fmt::format("Page {} couldn’t be loaded.", page_index + 1));
  fit_markup_rects(pdfium, page.page);  // the form's page view draws the page's markup
  // From here on, each way out has to call FORM_OnBeforeClosePage while the page is still open;
  // PageCloser closes it only when the function returns.
  pdfium.FORM_OnAfterLoadPage(page.page, form);

  FPDF_ANNOTATION annot =
      annot_index <= INT_MAX ? pdfium.FPDFPage_GetAnnot(page.page, static_cast<int>(annot_index)) : nullptr;
  if (!annot) {
    pdfium.FORM_OnBeforeClosePage(page.page, form);
    return unexpected(std::string("The field isn’t there any more."));
  }
  const std::optional<FormField> was = widget_form_field(doc, annot, page_index, annot_index);
  FS_RECTF r{0, 0, 0, 0};
  pdfium.FPDFAnnot_GetRect(annot, &r);

  bool done = false;
  if (std::holds_alternative<FieldInput::Click>(input.value)) {
    // A widget from 100 to 120 across and 700 to 720 up is clicked at (110, 710), in page
    // coordinates.
    const float x = (r.left + r.right) * 0.5f;
    const float y = (r.top + r.bottom) * 0.5f;
    pdfium.FORM_OnMouseMove(form, page.page, 0, static_cast<double>(x), static_cast<double>(y));
    pdfium.FORM_OnLButtonDown(form, page.page, 0, static_cast<double>(x), static_cast<double>(y));
    pdfium.FORM_OnLButtonUp(form, page.page, 0, static_cast<double>(x), static_cast<double>(y));
    // This says only that the click was sent. One that alters nothing is found by the comparison
    // at the end and gives Unchanged.
    done = true;
  } else if (auto* text = std::get_if<FieldInput::Text>(&input.value)) {
    if (pdfium.FORM_SetFocusedAnnot(form, annot)) {
      // Selecting everything first makes the replacement take the place of the whole text, so an
      // empty text empties the field.
      pdfium.FORM_SelectAllText(form, page.page);
      const std::vector<FPDF_WCHAR> wide = utf16z(text->text);
      pdfium.FORM_ReplaceSelection(form, page.page, wide.data());
      done = true;
    }
  } else if (auto* choice = std::get_if<FieldInput::Choice>(&input.value)) {
    if (pdfium.FORM_SetFocusedAnnot(form, annot)) {
      done = pdfium.FORM_SetIndexSelected(form, page.page, static_cast<int>(choice->index), 1) != 0;
    }
  }

  // Losing the focus commits typed text and writes the appearance.
  pdfium.FORM_ForceToKillFocus(form);
  // Read only after the focus is gone, since typed text isn't in the field's value before that,
  // and while the annotation is still open.
  const std::optional<FormField> now = widget_form_field(doc, annot, page_index, annot_index);
  pdfium.FPDFPage_CloseAnnot(annot);
  pdfium.FORM_OnBeforeClosePage(page.page, form);
  // A refusal is reported only now, after the focus, annotation and form page have been released.
  if (!done) return unexpected(std::string("This field can’t be changed."));
  return same_state(was, now) ? FieldChange::Unchanged : FieldChange::Changed;
}

// The input is moved into the fill, so a job object serves for one run.
Expected<FieldFillReply> FillFieldJob::operator()(Engine& engine) {
  // Nothing of a refused or empty fill stays: not a half-typed value, nor an
  // appearance PDFium wrote on the way.
  auto made = engine_change_with_snapshot(
      engine, doc_id, [&](OpenDoc& doc) { return form_set_field_value(doc, page, annot, std::move(input)); },
      [](const Expected<FieldChange>& change) { return change && *change == FieldChange::Changed; });
  if (!made) return unexpected(made.error());
  const Expected<FieldChange>& change = made->outcome;
  // A refused fill is a reply, not an error: errors are kept for a closed document or a failed
  // save or reload.
  if (!change) return FieldFillReply{std::move(made->before), FieldFillReply::Outcome::Refused, change.error()};
  const auto outcome =
      *change == FieldChange::Changed ? FieldFillReply::Outcome::Done : FieldFillReply::Outcome::Unchanged;
  return FieldFillReply{std::move(made->before), outcome, {}};
}

}  // namespace norvane
