// The changes every mode makes to a document, as document tasks: an edit batch, new
// bytes in place of the old, undo and redo. Each becomes one undo step (undo and redo
// move one) once its answer is taken in; `done` then gets the outcome. A failure
// leaves the document and its history as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.h"
#include "documents/doc_tasks.h"
#include "pdf/doc_file.h"

namespace norvane {

// Applies the edit batch (see pdf/edit_bridge.h) as one step named `label`; `done` gets
// the core's reply.
void doc_apply_ops(AppShared& app, Doc& doc, std::string label, nlohmann::json ops, TaskDone<nlohmann::json> done = {});

// Loads the bytes in place of the document's as one step named `label` (`changed`: the
// pages they differ on, when known).
void doc_replace_bytes(AppShared& app, Doc& doc, std::string label, std::vector<std::uint8_t> bytes,
                       ChangedPages changed = std::nullopt, TaskDone<Done> done = {});

// The current page and the Pages grid's selection, as a page change records them for
// its undo step.
PagePlace page_place_of(const Doc& doc);

// Records `before` (where the person was before the change just taken in) on the newest
// undo step: its undo goes back there, its redo to where the change left the person.
void keep_place_for_undo(Doc& doc, PagePlace before);

// Undoes (redo false) or redoes the newest step and says so on the status line ("Undo
// {label}", "Redo {label}"); nothing when there is no step. A step that keeps a place
// (a page change) puts the current page and the selection back where they were when the
// step was made. `done` gets whether a step
// was swapped in.
void doc_undo_redo(AppShared& app, Doc& doc, bool redo, TaskDone<bool> done = {});

}  // namespace norvane
