/*
 * Changes the tool and selection of a single Doc step by step and checks the hint
 * edit_content_hint derives from them, with no PDF opened.
 */
#include <gtest/gtest.h>

#include "documents/tabs.h"
#include "modes/edit/edit_tool_options.h"

namespace norvane {
namespace {

// The steps share state, so order matters: the selection set under Image is still there for
// Whiteout and Redact, whose hints must come out the same despite it.
TEST(EditToolOptions, HintsOfTheContentTools) {
  Doc doc;
  EXPECT_EQ(edit_content_hint(doc).text, "");
  doc.edit.tool = EditTool::Image;
  EXPECT_EQ(edit_content_hint(doc).text, "Click an image to move, resize or delete it.");
  doc.edit.selection = ImageSel{};
  EXPECT_EQ(edit_content_hint(doc).text, "Drag to move, corners to resize.");
  doc.edit.tool = EditTool::Whiteout;
  EXPECT_EQ(edit_content_hint(doc).text, "Covers what’s under it. To remove text for good, use Redact.");
  doc.edit.tool = EditTool::Redact;
  const EditHint redact = edit_content_hint(doc);
  EXPECT_EQ(redact.text, "Redaction removes what’s under the boxes. Once you save, nobody can get it back.");
  EXPECT_STREQ(redact.icon, "\uE7BA");
}

}  // namespace
}  // namespace norvane
