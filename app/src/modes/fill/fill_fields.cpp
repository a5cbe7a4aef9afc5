#include "modes/fill/fill_fields.h"

#include <cmath>
#include <compare>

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

FormFieldsRef fill_form_fields(FillDocRef doc) {
  auto& cache = doc.fill.form_field_cache;
  if (cache && cache->version == doc.file.version && cache->fields) return cache->fields;
  auto read = worker_call_sync(doc.worker, fill_fields_job(doc.file.id));
  auto fields = std::make_shared<const std::vector<FormField>>(read ? std::move(*read) : std::vector<FormField>{});
  cache = FormFieldCache{fields, doc.file.version};
  return fields;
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
