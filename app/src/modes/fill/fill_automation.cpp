#include "modes/fill/fill_automation.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/app_state.h"
#include "base/text.h"
#include "documents/tabs.h"
#include "modes/fill/fill_form.h"
#include "modes/fill/fill_page.h"
#include "samples/sample.h"
#include "selftest/automation.h"
#include "view/view_layout.h"

namespace norvane {

namespace {

// A number with at least one decimal: 72 as "72.0".
std::string with_decimal(float v) {
  std::string s = fmt::format("{}", v);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::optional<FillTool> tool_named(std::string_view name) {
  const std::string lower = ascii_lower(std::string(name));
  if (lower == "fill") return FillTool::Fill;
  if (lower == "text") return FillTool::Text;
  if (lower == "check") return FillTool::Check;
  if (lower == "date") return FillTool::Date;
  if (lower == "sign") return FillTool::Sign;
  return std::nullopt;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_white_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_white_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> fill_field_lines(const std::vector<FormField>& fields,
                                          const std::optional<FieldTyping>& typing) {
  std::vector<std::string> lines;
  for (const FormField& f : fields) {
    std::string options;
    for (const std::string& o : f.options) options += (options.empty() ? "" : ", ") + debug_quoted(o);
    lines.push_back(fmt::format("field p{} {} {} value={} checked={} options=[{}] rect=[{}, {}, {}, {}] size={}",
                                f.page + 1, f.name, form_field_kind_word(f.kind), debug_quoted(f.value), f.checked,
                                options, with_decimal(f.x0), with_decimal(f.y0), with_decimal(f.x1), with_decimal(f.y1),
                                f.size));
  }
  if (typing)
    lines.push_back(
        fmt::format("editing p{} annot {} text={}", typing->page + 1, typing->annot, debug_quoted(typing->text)));
  return lines;
}

std::string fill_open_sample_form(AppState& app) {
  app.shared.pending_actions.emplace_back(OpenNewDocument{sample_membership_form(), "Membership form", false});
  return "opened the sample form";
}

std::optional<Expected<std::string>> fill_automation_step(AppState& app, Doc& doc, std::string_view word,
                                                          std::string_view rest) {
  if (word == "fill-sample-form") return fill_open_sample_form(app);
  if (!app.shared.worker) return std::nullopt;
  FillDocRef fill = fill_doc_ref(*app.shared.worker, doc);
  const std::string_view arg = trimmed(rest);

  if (word == "tool") {
    const auto tool = tool_named(arg);
    if (doc.mode != Mode::Fill || !tool) return std::nullopt;
    fill_commit_pending(fill, *tool);
    return fmt::format("tool {}", fill_tool_name(*tool));
  }
  if (word == "commit") {
    fill_commit_field_text(fill);
    return std::string("committed");
  }
  if (word == "fill-field") {
    const std::size_t space = arg.find(' ');
    const std::string_view name = trimmed(arg.substr(0, space));
    const std::string_view value = space == std::string_view::npos ? std::string_view() : trimmed(arg.substr(space));
    return fill_set_field_by_name(fill, name, value);
  }
  if (word == "edit-field") {
    const FormFieldsRef fields = fill_form_fields(fill);
    auto it = std::find_if(fields->begin(), fields->end(), [&](const FormField& f) { return f.name == arg; });
    if (it == fields->end()) return unexpected(fmt::format("no field named {}", arg));
    scroll_rect_into_view(doc.view, doc.file.info.pages, it->page, it->x0, it->y0, it->x1, it->y1);
    fill_begin_field(fill, WidgetRef{it->page, it->annot});
    return fmt::format("editing {}", arg);
  }
  if (word == "print-fields") {
    for (const std::string& line : fill_field_lines(*fill_form_fields(fill), doc.fill.field_typing))
      automation_say(line);
    return std::string();
  }
  return std::nullopt;
}

}  // namespace norvane
