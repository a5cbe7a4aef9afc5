/*
 * Maps tool names to EditTool values and back, cancels what Edit mode has under way, and gives
 * doubles a strict order by their bits. edit_escape undoes one layer per call, editor before drag
 * before selection, so repeated calls peel them off in turn.
 */
#include "modes/edit/edit_state.h"

#include <bit>
#include <cstdint>

#include "base/text.h"
#include "modes/pages/page_rules.h"

namespace norvane {

const char* edit_tool_name(EditTool tool) {
  switch (tool) {
    case EditTool::Text: return "Text";
    case EditTool::Image: return "Image";
    case EditTool::Whiteout: return "Whiteout";
    case EditTool::Redact: return "Redact";
  }
  return "Text";
}

std::optional<EditTool> edit_tool_from_word(std::string_view word) {
  std::string w = ascii_lower(std::string(trim_space(word)));
  if (w == "text") return EditTool::Text;
  if (w == "image") return EditTool::Image;
  if (w == "whiteout") return EditTool::Whiteout;
  if (w == "redact") return EditTool::Redact;
  return std::nullopt;
}

void edit_reset_state(EditState& edit) {
  edit.editor.reset();
  edit.line_click.reset();
  edit.font_notice.reset();
}

bool edit_escape(EditState& edit) {
  if (edit.editor) {
    edit_reset_state(edit);
    return true;
  }
  if (edit_dragging(edit)) {
    const bool image_drag = !std::holds_alternative<DragBox>(edit.drag);
    edit.drag = DragNone{};
    // Dragging changes only `rect`, so copying `bbox` back undoes a move or resize. A DragBox
    // never belongs to the selection, which is why it is left out.
    if (image_drag && edit.selection) edit.selection->rect = edit.selection->bbox;
    return true;
  }
  if (edit.selection) {
    edit.selection.reset();
    return true;
  }
  return false;
}

bool total_order_less(double a, double b) {
  // Sign-magnitude bits turned into a two's-complement order.
  auto key = [](double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    // For a negative number the mask flips every bit but the sign, so larger magnitudes sort
    // lower: -0.0 becomes -1, just below +0.0, which stays 0.
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

}  // namespace norvane
