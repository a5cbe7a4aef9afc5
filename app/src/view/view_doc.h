// The page view's entry points for an open document of the tab list: the central
// panel's page view, the logic pass's intake, the view bar, the keyboard commands and
// the automation harness's document commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/mode.h"
#include "pdf/worker.h"
#include "selftest/automation.h"
#include "view/view_frame.h"

namespace norvane {

struct AppState;
struct Doc;

// The parts of the document the page view works on.
ViewDocRef view_doc_ref(Doc& doc);

// The central panel's part for the active document (not in Pages mode): first the
// search match asked for is brought into view, then the page view.
void view_doc_ui(AppState& app, Doc& doc);
// The logic pass: a finished render into the document's caches (one without pixels
// only marks its page), and the document's search polled.
void view_doc_store_render(AppState& app, Doc& doc, RenderResult&& result);
void view_doc_logic(AppState& app, Doc& doc);
// Takes the Select All and Copy asked for on the document's view once their text is
// read: a copy puts its text on the clipboard and says "Copied".
void view_doc_text_keys(AppState& app, Doc& doc);
// Whether the pages laid out in the last frame all show a preview of the current version.
bool view_doc_rendered(const Doc& doc);
// The view bar for the document.
void view_doc_bar(AppState& app, Doc& doc);

// The automation commands of the view: "zoom", "page", "scroll", "layout", "search",
// "search-next", "select-text", "copy", "print-text". None when the word is not one of
// them; otherwise the wait (none for the default).
std::optional<std::optional<AutomationWait>> view_automation_command(AppState& app, Doc& doc, std::string_view cmd,
                                                                     std::string_view rest);

// The automation's input commands on the document: "key" (a key press with "ctrl",
// "shift", "alt" among the words), "type" (text, backslash-n a line feed), "mode",
// "undo" and "redo" (one step each), "banner-close" ("scan", "fields", anything else
// the "restricted" banner), "click" and "drag" (page points turned into a pointer path
// the script plays). None when the word is not one of them.
std::optional<std::optional<AutomationWait>> view_automation_input(AppState& app, Gui& gui, AutomationScript& script,
                                                                   Doc& doc, std::string_view cmd,
                                                                   std::string_view rest);

// The mode a name stands for, any letter case: "view", "annotate", "fill" ("sign",
// "fill-sign", "fill&sign"), "edit", "pages"; none for anything else.
std::optional<Mode> automation_mode_name(std::string_view name);

// A pointer path between page points: one point for a click, 13 for a drag (the ends
// exact, 11 evenly spaced between).
std::vector<ImVec2> automation_pointer_path(ImVec2 from, std::optional<ImVec2> to);

}  // namespace norvane
