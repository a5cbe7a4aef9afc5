// The per-document state of Fill & Sign mode: the tool, the form fields read at one
// edit version, the text field being typed into and the open choice list.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/form_fields.h"

namespace norvane {

enum class FillTool { Fill, Text, Check, Date, Sign };

// The tool's name as the automation replies it: "Fill", "Text", "Check", "Date", "Sign".
const char* fill_tool_name(FillTool tool);

// A document's form fields as read at one edit version; shared, never changed.
using FormFieldsRef = std::shared_ptr<const std::vector<FormField>>;

struct FormFieldCache {
  FormFieldsRef fields;
  std::uint64_t version = 0;
};

// The text field being typed into: the typing box shows and edits `text`, and it is
// written when typing ends with a text other than `start_value`.
struct FieldTyping {
  std::string text;
  std::string start_value;
  std::uint64_t page = 0;
  std::uint64_t annot = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the field's rectangle, page points
  float size = 0;                        // text size in points
  bool multiline = false;
  bool password = false;
  bool focus_next_frame = true;
};

// A widget by its page and its index among the page's annotations.
struct WidgetRef {
  std::uint64_t page = 0;
  std::uint64_t annot = 0;
  bool operator==(const WidgetRef&) const = default;
};

struct FillState {
  FillTool tool = FillTool::Fill;
  std::optional<FormFieldCache> form_field_cache;
  std::optional<FieldTyping> field_typing;
  std::optional<WidgetRef> choice_popup;  // the choice field whose list is open
};

}  // namespace norvane
