// The per-document state of Annotate mode: the current tool, the markups read from
// the file once per revision, and the transient state of one revision (the selected
// markup, an open text box or note, the pointer gesture).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "modes/annotate/markup.h"
#include "modes/annotate/tools.h"

namespace norvane {

// The markups of every page as read from one revision; replaced whole, never edited.
using MarkupCache = std::vector<std::vector<Markup>>;
using MarkupCacheRef = std::shared_ptr<const MarkupCache>;

// A text box being typed: a new one (index NEW_MARKUP) or one over an existing markup.
// The markup holds what is typed: `contents` the text, the top-left corner of `rect`
// (x0, y1) the box's corner on the page, `text_size` and `colour`.
struct TextBoxEditor {
  std::uint64_t page = 0;
  std::uint64_t index = NEW_MARKUP;
  Markup markup;
  std::uint32_t frames = 0;  // frames shown; the field asks for the keyboard in the first two
};

// An open note popup.
struct NoteEditor {
  std::uint64_t page = 0;
  std::uint64_t index = 0;
  std::string text;
  std::string saved_text;    // the note's text when the popup opened
  std::uint64_t frames = 0;  // frames shown; presses outside count from the third
};

enum class GestureKind : std::uint8_t { Text, Ink, Shape, Move, Resize };

// A drawing, move or resize in progress, owned by the page-view input. All points are
// page points, so zooming or scrolling during the gesture does not distort it.
struct MarkupGesture {
  std::uint64_t page = 0;
  GestureKind kind = GestureKind::Text;
  std::optional<std::size_t> anchor, end;  // Text: characters of the page
  // Text: where the press and the pointer were while the page's characters were not read
  // yet; their characters are found once they are.
  std::optional<MarkupPoint> anchor_at, end_at;
  std::vector<MarkupPoint> points;  // Ink
  MarkupPoint start, finish;        // Shape
  std::size_t handle = 0;           // Resize: the handle grabbed
  Markup before, dragged;           // Move, Resize
  MarkupPoint press;                // Move, Resize: where the drag began
  bool stale = false;               // released outside the window: kept, not continued
  // Text: the tool it was made with, once it waits for its page's characters (the tool
  // may change meanwhile).
  std::optional<MarkupTool> text_tool;
};

// Markups whose change runs on the PDF thread, drawn over the page as they will be
// until the change is taken in.
struct LandingMarkups {
  std::uint64_t page = 0;
  std::vector<Markup> markups;
  bool selected = false;  // drawn with the selection frame
};

struct AnnotateState {
  MarkupTool tool = MarkupTool::Select;
  MarkupCacheRef markups;
  std::uint64_t markups_revision = 0;
  // The read of the markups queued on the PDF thread for the revision markups_reading.
  std::shared_ptr<Receiver<MarkupCache>> markups_read;
  std::uint64_t markups_reading = 0;
  std::uint64_t synced_revision = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> selected;  // page, markup index
  std::optional<TextBoxEditor> text_box;
  std::optional<NoteEditor> note;
  std::optional<MarkupGesture> gesture;
  // Text markups released before their pages' characters were read, oldest first: each
  // is made once they are, in the order they were released, whatever mode the document
  // is in by then.
  std::deque<MarkupGesture> text_waiting;
  std::optional<LandingMarkups> landing;
  // The tool row: the tool whose hint was worked out last (255: none yet) and its hint.
  std::uint8_t hint_tool = 255;
  std::optional<std::string> hint;
  // When the press that started the last gesture happened: a gesture dropped during its
  // drag (Esc) does not start again from the same press.
  double gesture_press_time = -1;
  // The press that closed a note's popup from outside it: its release is no click on the page.
  double note_closed_press_time = -1;
};

}  // namespace norvane
