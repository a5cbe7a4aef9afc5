// The per-document state of Fill & Sign mode: the tool, the form fields read at one
// edit version, the text field being typed into, the open choice list, the free text
// box, the item being placed, the picked signature and the signature window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/rgba_picture.h"
#include "modes/fill/sig_picture.h"
#include "modes/fill/sig_store.h"
#include "modes/fill/sig_texture.h"
#include "pdf/form_fields.h"
#include "platform/file_dialog.h"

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

// The text sizes S, M, L in points.
inline constexpr float kFillTextSizes[3] = {10, 14, 20};

// A box of free text typed onto a page; x and top in displayed-page points (from the
// top-left corner of the page as shown, y downwards).
struct FillTextBox {
  std::string text;
  std::uint64_t page = 0;
  float x = 0, top = 0;
  float size = 14;
  bool focus_next_frame = true;
};

struct PlacedPicture {
  SigTexture picture;
};
struct PlacedText {
  std::string text;
};
using PlacedContent = std::variant<PlacedPicture, PlacedText>;

// What a drag on the placed item holds: its body, a corner (with its signs) or the knob.
enum class ItemHandle { None, Move, Resize, Turn };

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

// A signature, tick or date floating over a page until it is written into it.
struct PlacedItem {
  PlacedContent content;
  std::string label;  // the undo label: "Sign", "Add Check", "Add Date"
  std::uint64_t page = 0;
  Vec2 center;                  // displayed-page points
  float width = 0, height = 0;  // points, before turning
  ItemHandle drag = ItemHandle::None;
  Vec2 drag_corner;    // the dragged corner's signs, each −1 or +1
  float rotation = 0;  // radians, clockwise on screen
};

enum class SigWindow { Chooser, Maker, Closed };

// The signature maker's input; it lasts while the document is open.
struct SigMaker {
  SigKind kind = SigKind::Draw;
  std::vector<Stroke> strokes;
  std::string name;
  std::size_t font = 0;
  bool keep = true;
  std::optional<SigTexture> picture;  // the chosen picture, with its texture "sig-picked"
  bool picture_failed = false;
  std::shared_ptr<platform::FileDialog> picture_dialog;  // "Choose Image…" while it is up
  // The name was set other than through its field (by the automation): the field takes
  // it up, also while it has the keys.
  bool name_set_outside = false;
  // After "Use Signature" on a typed name in the window: the name drawn on the PDF thread,
  // not in yet (sig_typed_poll finishes once it is).
  std::optional<Receiver<std::optional<RgbaPicture>>> typed_drawing;
};

// A rectangle on screen.
struct ScreenRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

struct FillState {
  FillTool tool = FillTool::Fill;
  std::size_t text_size = 1;  // into kFillTextSizes
  std::optional<FormFieldCache> form_field_cache;
  std::optional<std::uint64_t> fields_reading;  // the edit version whose fields are being read
  std::optional<FieldTyping> field_typing;
  std::optional<WidgetRef> choice_popup;  // the choice field whose list is open
  std::optional<FillTextBox> text_box;
  std::optional<PlacedItem> placed;
  Vec2 grab_offset;
  std::optional<Sig> picked_sig;
  SigWindow sig_window = SigWindow::Closed;
  std::optional<std::string> pending_sig_delete;
  std::optional<std::string> pending_status;
  SigMaker maker;
  ScreenRect sign_button_rect;
};

}  // namespace norvane
