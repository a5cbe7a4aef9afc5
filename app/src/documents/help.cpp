/*
 * Draws the body of the help page into whichever ImGui window is current: an introduction, a
 * heading and paragraph for each entry of a fixed mode table, the shortcut grid, a section on
 * touch and the version line. help_window_body decides the order and the gaps, while the small
 * helpers put their piece where the cursor stands, so the page reads as its calls do. Colours come
 * from the caller and the font manager is looked up on use; without one the text keeps the current
 * font.
 */
#include "documents/help.h"

#include <fmt/format.h>
#include <imgui.h>

#include "base/version.h"
#include "pdf/pdfium.h"
#include "ui/gui.h"

namespace norvane {

namespace {

// Both pointers are borrowed, never freed, so they must refer to text that outlives the table, as
// the string literals in kModes do.
struct Paragraph {
  const char* title;
  const char* text;
};

// help_window_body draws these from first to last, so a new entry appears on the page in its place
// here without any other change.
const Paragraph kModes[] = {
    {"View",
     "Read, search, select and copy text. The zoom menu at the bottom right (and the menu’s View) sets how pages are "
     "laid out: Continuous Scroll, Single Page, Two Pages or Two Pages, Continuous. Full screen (F11) hides the "
     "toolbar until you point at the top of the screen. Each file reopens at its last page, zoom and layout."},
    {"Annotate",
     "Highlight, underline or strike text by dragging over it; draw with the pen; add shapes, text boxes and notes. "
     "Markup stays editable in other PDF apps."},
    {"Fill & Sign",
     "Click a field and type; Tab goes to the next one. For forms without fields, type anywhere, add a check mark or "
     "today’s date. Sign places a saved signature: draw it, type it, or use a picture."},
    {"Edit",
     "Click a line of text to change it, or empty space to add text. Move, resize or delete images and add new ones. "
     "Whiteout covers; Redact really removes what’s under the boxes once applied."},
    {"Pages",
     "Rotate, delete, insert, extract and reorder pages: drag them in the grid, or drop PDFs and images between "
     "pages."},
    {"Export", "Compress, export pages as images, protect with a password, make markup part of the page, or print."},
};

// The pointer is read once, so the font is popped exactly when it was pushed, even on a path where
// no Gui exists. The text goes in unformatted, so a percent sign in it is plain text.
void heading(const char* text, Rgba colour) {
  Gui* gui = Gui::current();
  if (gui) gui->push_font(FontFamily::Semibold, 15);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(colour));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  if (gui) gui->pop_font();
}

// The text is passed as an argument to "%s" and not as the format itself, since ImGui would
// otherwise read a percent sign in it as a conversion. It wraps at the right edge of the window,
// or of the table cell when called from help_shortcut_grid.
void paragraph(const char* text, Rgba colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(colour));
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

// The Dummy is an item of its own, so the style's item spacing is added before and after it: with
// a spacing of 4, gap(10) leaves 18 points between two texts.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

void help_shortcut_grid(Rgba main, Rgba secondary) {
  const auto& rows = help_shortcuts();
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
  // EndTable may be called only when BeginTable returned true, whereas the style variable was
  // pushed before the test and so is popped on both paths.
  if (ImGui::BeginTable("##shortcuts", 2, ImGuiTableFlags_SizingStretchProp)) {
    for (const auto& [action, keys] : rows) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      paragraph(action, secondary);
      ImGui::TableSetColumnIndex(1);
      paragraph(keys, main);
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and the window can ask for it each frame without building it again.
const std::vector<std::pair<const char*, const char*>>& help_shortcuts() {
  static const std::vector<std::pair<const char*, const char*>> rows = {
      {"Next / previous page", "→ / ←"},
      {"A screen down / up", "Space / Shift+Space, Page Down / Up"},
      {"First / last page", "Home / End"},
      {"Full screen", "F11"},
      {"Close (View mode)", "Esc or Ctrl+W"},
      {"View · Annotate · Fill & Sign · Edit · Pages", "Ctrl+1 … Ctrl+5"},
      {"Sidebar", "Ctrl+Alt+S"},
      {"Find, next, previous", "Ctrl+F, Ctrl+G (F3), Ctrl+Shift+G"},
      {"Zoom in / out", "Ctrl+Plus / Ctrl+Minus, Ctrl+wheel, pinch"},
      {"Actual size, fit page, fit width", "Ctrl+0, Ctrl+9, Ctrl+Alt+0"},
      {"Go to page", "Ctrl+Alt+G"},
      {"Annotate tools: select, highlight, underline, strike, pen, shape, text, note", "V H U K P R T N"},
      {"Delete the selected markup, image or pages", "Delete"},
      {"Rotate pages left / right", "Ctrl+L / Ctrl+R"},
      {"Insert a blank page", "Ctrl+Shift+N"},
      {"Stop the tool or placement", "Esc"},
      {"Undo / Redo", "Ctrl+Z / Ctrl+Y"},
      {"Copy selected text", "Ctrl+C"},
      {"Dark pages", "Ctrl+Shift+D"},
      {"Save, Save As", "Ctrl+S, Ctrl+Shift+S"},
      {"Print", "Ctrl+P"},
      {"Open", "Ctrl+O"},
  };
  return rows;
}

std::string help_version_line() {
  return fmt::format("Version {} · PDFium {} · Made by the Norvane team", version_line(), PDFIUM_BUILD);
}

void help_window_body(Rgba main, Rgba secondary, Rgba third) {
  paragraph(
      "Files open in View mode, ready to read, at the page and zoom where you left them. To change a PDF, choose a "
      "mode in the middle of the toolbar: each mode shows its tools under the toolbar, and the chosen tool’s options "
      "on the right of that bar.",
      main);
  for (const Paragraph& p : kModes) {
    gap(10);
    heading(p.title, main);
    paragraph(p.text, secondary);
  }
  gap(14);
  heading("Keyboard", main);
  help_shortcut_grid(main, secondary);
  gap(14);
  heading("Touch", main);
  paragraph(
      "Everything works with a finger as with a mouse: a finger drag scrolls (or draws, with a drawing tool), two "
      "fingers pinch to zoom, and every action is a button too.",
      secondary);
  gap(14);
  Gui* gui = Gui::current();
  if (gui) gui->push_font(FontFamily::Proportional, 12);
  // The temporary string lives until the end of this statement, which is long enough for paragraph
  // to draw from its c_str().
  paragraph(help_version_line().c_str(), third);
  if (gui) gui->pop_font();
}

}  // namespace norvane
