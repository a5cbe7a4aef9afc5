// The per-document state of Annotate mode: the current tool, the markups read from
// the file once per revision, and the transient state of one revision (the selected
// markup, an open text box or note, the pointer gesture).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modes/annotate/markup.h"
#include "modes/annotate/tools.h"

namespace norvane {

// The markups of every page as read from one revision; replaced whole, never edited.
using MarkupCache = std::vector<std::vector<Markup>>;
using MarkupCacheRef = std::shared_ptr<const MarkupCache>;

// A text box being typed: a new one (index NEW_MARKUP) or one over an existing markup.
struct TextBoxEditor {
  std::uint64_t page = 0;
  std::uint64_t index = NEW_MARKUP;
  Markup markup;
};

// An open note popup.
struct NoteEditor {
  std::uint64_t page = 0;
  std::uint64_t index = 0;
  std::string text;
};

// A drawing, move or resize in progress, owned by the page-view input.
struct MarkupGesture {
  std::uint64_t page = 0;
};

struct AnnotateState {
  MarkupTool tool = MarkupTool::Select;
  MarkupCacheRef markups;
  std::uint64_t markups_revision = 0;
  std::uint64_t synced_revision = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> selected;  // page, markup index
  std::optional<TextBoxEditor> text_box;
  std::optional<NoteEditor> note;
  std::optional<MarkupGesture> gesture;
};

}  // namespace norvane
