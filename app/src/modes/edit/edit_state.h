// The per-document state of Edit mode: the tool, the inline text editor, the selected
// image, the drag in progress, the redaction marks waiting to be applied, the notice
// about a font that can't be reused, the copy of the text style, and the cache of what
// each page of the current version holds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/expected.h"
#include "modes/edit/text_style.h"
#include "platform/file_dialog.h"

namespace norvane {

struct PageObjectsParse;

namespace core {
struct Document;
struct PageObjects;
}  // namespace core

enum class EditTool { Text, Image, Whiteout, Redact };

// "Text", "Image", "Whiteout", "Redact".
const char* edit_tool_name(EditTool tool);
// The tool named by an automation word ("text", "image", "whiteout", "redact"), white
// space around it ignored and ASCII letter case too; none for any other word.
std::optional<EditTool> edit_tool_from_word(std::string_view word);

// A box in page points (PDF user space of the unrotated page, y upwards).
struct PageBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const PageBox&) const = default;
};

// The text being typed in the inline editor: new text, or the replacement of the line
// whose box is `replace`.
struct TextEditing {
  std::uint64_t page = 0;
  std::array<double, 2> origin{};  // where the baseline starts, page points
  double size = 0;                 // points
  std::array<double, 3> color{};   // RGB fractions
  std::string font;                // one of the twelve standard Latin fonts
  double rotation = 0;             // degrees, counter-clockwise
  std::string text;
  std::string original;  // the text when the editor opened; empty for new text
  std::optional<PageBox> replace;
  std::uint8_t focus_frames = 2;  // frames in which the editor still asks for the keyboard
  bool operator==(const TextEditing&) const = default;
};

// The selected image, valid only at the edit version `rev` it was picked in.
struct ImageSel {
  std::uint64_t page = 0;
  std::uint64_t op = 0;  // the image's draw index in the page content
  std::array<double, 6> matrix{};
  PageBox bbox;  // as found
  PageBox rect;  // live: moved or resized by a drag
  std::uint64_t rev = 0;
};

// The drag in progress.
struct DragNone {};
struct DragBox {  // a white-out or redaction box being drawn
  std::uint64_t page = 0;
  float start_x = 0, start_y = 0, x = 0, y = 0;  // page points
};
struct DragMove {  // the selected image being moved
  std::array<double, 2> grab{};
  PageBox start;
};
struct DragResize {  // the selected image being resized by a corner
  int corner = 0;    // 0 (x0, y0), 1 (x1, y0), 2 (x1, y1), 3 (x0, y1)
  PageBox start;
};
using EditDrag = std::variant<DragNone, DragBox, DragMove, DragResize>;

struct RedactionMark {
  std::uint64_t page = 0;
  PageBox box;
  // The page's stamp when the mark was made (pdf/page_stamp.h); 0 while the window waits
  // for it.
  std::uint64_t stamp = 0;
  bool operator==(const RedactionMark&) const = default;
};

// Page stamps asked of the PDF thread for the redaction marks: the pages, in order, and
// the edit version the window showed when they were asked.
struct StampsAsked {
  std::vector<std::uint64_t> pages;
  std::uint64_t version = 0;
  Receiver<Expected<std::vector<std::uint64_t>>> answer;
};

// The objects of one page as the edit-operation core lists them; shared and never
// changed once made.
using PageObjectsRef = std::shared_ptr<const core::PageObjects>;

// The page objects of one edit version of a document: the core's parse of its bytes,
// which the PDF thread makes and reads (the window only holds it), the pages listed so
// far (null: the page couldn't be listed), kept within kPageObjectsCacheBytes by letting
// go of the longest unused, and the listings asked for and not in yet.
struct PageObjectsCache {
  struct Listed {
    PageObjectsRef objects;
    std::uint64_t bytes = 0;
    std::uint64_t used = 0;  // when it was last asked for, by `uses`
  };
  std::optional<std::pair<std::uint64_t, std::uint64_t>> key;  // document id, edit version
  std::shared_ptr<PageObjectsParse> parse;
  std::map<std::uint64_t, Listed> pages;
  std::uint64_t bytes = 0;  // of the pages kept
  std::uint64_t uses = 0;
  std::map<std::uint64_t, Receiver<PageObjectsRef>> asked;
};

// A point of a page where a click waits for the page's objects (and characters) of the
// version shown once the changes queued are in: the Text tool's editor opens on the line
// there, or on new text; the Image tool picks the image there.
struct WaitingPoint {
  std::uint64_t page = 0;
  double x = 0, y = 0;
};

struct EditState {
  EditTool tool = EditTool::Text;
  std::optional<TextEditing> editor;
  std::optional<ImageSel> selection;
  EditDrag drag = DragNone{};
  std::vector<RedactionMark> marks;
  std::uint64_t marks_checked = 0;  // the edit version at which the marks' pages were last found in place
  // In the window: the stamps of marks just made, and of the check of an edit version,
  // being read on the PDF thread.
  std::vector<StampsAsked> marks_stamping;
  std::optional<StampsAsked> marks_checking;
  std::optional<std::string> font_notice;
  std::optional<EditTextStyle> style;  // the document's copy of the text style
  PageObjectsCache objects;
  std::optional<WaitingPoint> line_click;  // the typing waits for its editor meanwhile
  std::optional<WaitingPoint> image_click;
  // An image placed by a change, to be selected once its page's new objects are in.
  struct Reselect {
    std::uint64_t page = 0;
    PageBox box;
  };
  std::optional<Reselect> reselect;
  bool redact_waiting = false;                         // Apply Redactions waits for the marked pages' text
  std::unique_ptr<platform::FileDialog> image_dialog;  // "Add Image…" while its dialog is up
};

// Closes the editor, or a click waiting to open one, without a change and clears the
// font notice.
void edit_reset_state(EditState& edit);

// Esc in Edit mode: closes an open editor (its text dropped); else ends a drag (a
// moved or resized image goes back to where it was found); else drops the image
// selection. False when there was nothing of these to cancel.
bool edit_escape(EditState& edit);

// Whether a drag is under way.
inline bool edit_dragging(const EditState& edit) { return !std::holds_alternative<DragNone>(edit.drag); }

// The IEEE 754 total order of two numbers: -0 before +0, NaN after every number.
bool total_order_less(double a, double b);

}  // namespace norvane
