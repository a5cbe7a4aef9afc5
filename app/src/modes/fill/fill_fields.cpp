#include "modes/fill/fill_fields.h"

#include <cmath>
#include <compare>

#include "app/app_state.h"
#include "pdf/form_fields.h"

namespace norvane {

const char* fill_tool_name(FillTool tool) {
  switch (tool) {
    case FillTool::Fill: return "Fill";
    case FillTool::Text: return "Text";
    case FillTool::Check: return "Check";
    case FillTool::Date: return "Date";
    case FillTool::Sign: return "Sign";
  }
  return "Fill";
}

FillDocRef fill_doc_ref(AppShared& shared, Doc& doc) {
  return FillDocRef{*shared.worker, doc.file, doc.fill, doc.status, Gui::current(), &shared, &doc};
}

namespace {

// Reads the fields on the PDF thread; the list is kept while it belongs to the current
// edit version and handed to `then`.
void read_fields(FillDocRef doc, UniqueTask<void(FillDocRef, FormFieldsRef)> then) {
  const std::uint64_t version = doc.file.version;
  doc.fill.fields_reading = version;
  fill_task<FormRead>(doc, "Reading the form…", ReadFormJob{doc.file.id},
                      [version, then = std::move(then)](FillDocRef doc, Expected<FormRead> read) mutable {
                        if (doc.fill.fields_reading == version) doc.fill.fields_reading.reset();
                        // Fields on pages too large to load are not offered: the status line says so.
                        if (read && doc.file.version == version) {
                          if (auto passed_over = form_passed_over_text(read->passed_over))
                            set_status(doc.status, std::move(*passed_over));
                        }
                        auto fields = std::make_shared<const std::vector<FormField>>(read ? std::move(read->fields)
                                                                                          : std::vector<FormField>{});
                        if (doc.file.version == version) doc.fill.form_field_cache = FormFieldCache{fields, version};
                        if (then) then(doc, std::move(fields));
                      });
}

bool cache_current(const FillDocRef& doc) {
  const auto& cache = doc.fill.form_field_cache;
  return cache && cache->version == doc.file.version && cache->fields;
}

// While something is being edited on the page, a read in the window waits: the page
// takes no input while the document is busy, and the editor would lose its focus.
bool read_waits(const FillDocRef& doc) {
  const FillState& f = doc.fill;
  const bool editing = f.field_typing || f.choice_popup || f.text_box || f.placed;
  return editing && doc.owner && doc.shared && !doc.shared->tasks_wait;
}

}  // namespace

FormFieldsRef fill_form_fields(FillDocRef doc) {
  if (!cache_current(doc) && doc.fill.fields_reading != doc.file.version && !read_waits(doc)) read_fields(doc, {});
  const auto& cache = doc.fill.form_field_cache;
  if (cache && cache->fields) return cache->fields;
  static const FormFieldsRef none = std::make_shared<const std::vector<FormField>>();
  return none;
}

void fill_with_fields(FillDocRef doc, UniqueTask<void(FillDocRef, FormFieldsRef)> then) {
  if (cache_current(doc)) {
    const FormFieldsRef fields = doc.fill.form_field_cache->fields;
    then(doc, fields);
    return;
  }
  read_fields(doc, std::move(then));
}

const FormField* fill_field_at(std::span<const FormField> fields, std::uint64_t page, float x, float y) {
  const FormField* best = nullptr;
  float best_area = 0;
  for (const FormField& f : fields) {
    if (f.page != page || f.kind == FormFieldKind::PushButton) continue;
    if (!(f.x0 <= x && x <= f.x1 && f.y0 <= y && y <= f.y1)) continue;
    const float area = (f.x1 - f.x0) * (f.y1 - f.y0);
    if (!best || std::strong_order(area, best_area) < 0) {
      best = &f;
      best_area = area;
    }
  }
  return best;
}

const FormField* fill_field_of(std::span<const FormField> fields, WidgetRef widget) {
  for (const FormField& f : fields) {
    if (f.page == widget.page && f.annot == widget.annot) return &f;
  }
  return nullptr;
}

}  // namespace norvane
