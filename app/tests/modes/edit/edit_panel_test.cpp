/*
 * Checks the texts the edit panel shows: font sizes, and the hint for the current tool and
 * selection. One document is changed step by step, so each check builds on the state before it.
 */
#include <gtest/gtest.h>

#include "documents/tabs.h"
#include "modes/edit/edit_panel.h"

namespace norvane {
namespace {

TEST(EditPanel, SizeTextsAndHints) {
  // Sizes are rounded to one decimal and a final zero is dropped: 12.04 and 11.96 both give "12
  // pt".
  for (const auto& [size, text] :
       {std::pair{12.0, "12 pt"}, {12.04, "12 pt"}, {10.5, "10.5 pt"}, {9.5, "9.5 pt"}, {11.96, "12 pt"}})
    EXPECT_EQ(edit_drag_value_format(size), text) << size;

  Doc doc;
  EXPECT_EQ(edit_hint(doc).text, "Click text to change it, or click empty space to add text.");
  doc.edit.tool = EditTool::Image;
  EXPECT_EQ(edit_hint(doc).text, "Click an image to move, resize or delete it.");
  doc.edit.selection = ImageSel{};
  EXPECT_EQ(edit_hint(doc).text, "Drag to move, corners to resize.");
  // The image selection is still set here, but it affects the hint only while the image tool is
  // active.
  doc.edit.tool = EditTool::Whiteout;
  EXPECT_EQ(edit_hint(doc).text, "Covers what’s under it. To remove text for good, use Redact.");
  doc.edit.tool = EditTool::Redact;
  const EditHint redact = edit_hint(doc);
  EXPECT_EQ(redact.text, "Redaction removes what’s under the boxes. Once you save, nobody can get it back.");
  EXPECT_STREQ(redact.icon, "\uE7BA");
  // A font notice shows, in its colour, only while the editor is open.
  doc.edit.tool = EditTool::Text;
  doc.edit.font_notice = "Changed text uses Helvetica: the original font (Mystery) can’t be reused.";
  EXPECT_FALSE(edit_hint(doc).notice);
  doc.edit.editor = TextEditing{};
  EXPECT_TRUE(edit_hint(doc).notice);
  EXPECT_EQ(edit_hint(doc).text, *doc.edit.font_notice);
}

}  // namespace
}  // namespace norvane
