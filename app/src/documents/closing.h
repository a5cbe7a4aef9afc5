// Closing tabs and quitting: a modified document is offered for saving first, and
// quitting walks every modified document in turn before the window may close.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "documents/dialogs.h"
#include "pdf/doc_file.h"
#include "platform/file_dialog.h"

namespace norvane {

struct AppState;
struct Doc;

struct AfterSave;
struct CloseDocTab;

// Saves the document over its file, or through Save As when it has none. True when it
// was saved now; false when nothing was saved (the failure has been shown, Save As was
// cancelled, or its dialog is still up). While the document's changes are queued, or a
// change waits for its pages' text, the save waits for them (save_waiting_poll starts
// it) and the status line says "Saving once the change you made is in…". A save over a
// file another program changed since it was read asks first ("… was changed by another
// program since it was opened. Save over it?"), and so does the first save of a document
// that holds signatures ("Saving will make the signatures in this document invalid."),
// its Save As too; the save then runs from answer_save_question.
bool save_doc(AppState& app, Doc& doc);
bool save_doc(AppState& app, Doc& doc, const AfterSave& after);

// Asks where to save the document, then saves it there. The dialog stays up while the
// window draws on: when it is answered at once (a test's answer) the result is that of
// the save; otherwise false now, and once a path is chosen the save runs from
// poll_save_as_dialog, followed by `after`. One Save As at a time.
bool save_doc_as(AppState& app, Doc& doc);
bool save_doc_as(AppState& app, Doc& doc, const AfterSave& after);

// Saves the document to the path, with what its mode holds unfinished: the automation's
// "save" and Save As end here. The save runs as a document task: true when it was
// saved before this returned (outside the window). Once saved, `after` is carried out
// through the frame loop's actions (CloseDocTab).
bool save_doc_to(AppState& app, Doc& doc, const std::filesystem::path& path);
bool save_doc_to(AppState& app, Doc& doc, const std::filesystem::path& path, const AfterSave& after);

// The action a save queues when its tab closes after it: closes the document's tab, if
// it is still open, and goes on quitting when the save was part of a quit.
void close_doc_after_save(AppState& app, const CloseDocTab& close);

// Looks at the Save As dialog once a frame and finishes its save when it has an answer.
void poll_save_as_dialog(AppState& app);

// The starting folder and proposed file name of Save As for a document.
platform::SaveDialogRequest save_as_request(const DocFile& file);

// Carries out an answer of the save-changes prompt that is up.
void answer_save_prompt(AppState& app, SaveAnswer answer);

// Carries out the answer of the question a save put up (AppState::save_question): Save
// saves (a signed document's later saves don't ask again; a file changed by another
// program is written over), Cancel writes nothing.
void answer_save_question(AppState& app, bool save);

// The index of the first tab whose document has unsaved changes, if any.
std::optional<std::size_t> first_modified(const AppState& app);

// What a document's status says when the work running on it (its busy text, as
// "Saving…") keeps it from being saved or closed: "{busy} Wait for it to finish.".
std::string busy_refusal_text(std::string_view busy);

// Starts the save that waited for the document's changes (Doc::save_waiting) once
// they are in, asking first as save_doc does; called every frame for every document.
void save_waiting_poll(AppState& app, Doc& doc);

// After a tab was dealt with while quitting: prompts for the next modified document,
// or, with none left, writes the reading spots and the settings and lets the window
// close.
void continue_quitting(AppState& app);

}  // namespace norvane
