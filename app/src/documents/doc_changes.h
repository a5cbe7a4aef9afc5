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

// Undoes (redo false) or redoes the newest step and says so on the status line ("Undo
// {label}", "Redo {label}"); nothing when there is no step. `done` gets whether a step
// was swapped in.
void doc_undo_redo(AppShared& app, Doc& doc, bool redo, TaskDone<bool> done = {});

}  // namespace norvane
