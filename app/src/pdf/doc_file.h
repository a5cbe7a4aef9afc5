// A document's file-level state on the UI side: its name and path, what the PDF
// thread reported about it, its id and edit version there, the undo history and the
// per-version caches of content read from the PDF thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "base/expected.h"
#include "pdf/doc.h"

namespace norvane {

struct PageLink;  // one link of a page, as the page view reads it

// The whole document's bytes at one point, shared by undo and redo steps and by the
// job that loads them. Never changed once made.
struct DocSnapshot {
  std::vector<std::uint8_t> bytes;
};

// One undo or redo step: the name of the action as the Menu shows it, and the bytes
// from before it.
// The pages a change touched, in any order; none when any page may have changed (also
// the page count). Only these pages are surveyed again after the change.
using ChangedPages = std::optional<std::vector<std::uint64_t>>;

// Where the person is in a document's pages: the current page, and the pages selected
// in the Pages grid with the page a Shift range starts from.
struct PagePlace {
  std::uint64_t current = 0;
  std::set<std::uint64_t> selected;
  std::optional<std::uint64_t> anchor;
};

struct UndoEntry {
  UndoEntry() = default;
  UndoEntry(std::string label, std::shared_ptr<const DocSnapshot> snapshot, ChangedPages pages = std::nullopt)
      : label(std::move(label)), snapshot(std::move(snapshot)), pages(std::move(pages)) {}

  std::string label;
  std::shared_ptr<const DocSnapshot> snapshot;
  ChangedPages pages;  // what undoing (or redoing) the step changes
  // Where swapping the step in leaves the person: kept by the page changes, which move
  // the selection onto the pages they made, so that an undo gives back the pages chosen
  // before and a redo the pages the change made. None for the other changes: their
  // undo leaves the selection where it is.
  std::optional<PagePlace> place;
};

struct SurveyRun;  // the page survey under way (pdf/page_survey.h)

// The undo stack keeps the newest this many steps.
inline constexpr std::size_t kUndoLimit = 50;

using PageCharsRef = std::shared_ptr<const std::vector<PageChar>>;
using PageLinksRef = std::shared_ptr<const std::vector<PageLink>>;

struct DocFile {
  std::string name;                           // display name; empty shows as "Untitled"
  DocInfo info;                               // its page list gives the page count
  std::vector<UndoEntry> undo;                // oldest first, at most kUndoLimit
  std::vector<UndoEntry> redo;                // oldest first
  std::optional<std::filesystem::path> path;  // none while untitled
  std::optional<std::string> password;        // the password a save protects it with
  std::optional<std::string> busy;            // the text of a long operation running on it
  // Page index → (edit version of the fetch, the page's characters). An entry counts
  // only while its version equals `version`.
  std::unordered_map<std::uint64_t, std::pair<std::uint64_t, PageCharsRef>> char_cache;
  std::unordered_map<std::uint64_t, std::pair<std::uint64_t, PageLinksRef>> link_cache;
  std::uint64_t id = 0;       // the document's id on the PDF thread
  std::uint64_t version = 1;  // edit version: rises by one with every change
  std::uint64_t size = 0;     // byte length of the bytes it was opened from
  bool modified = false;      // unsaved changes
  // The survey of the pages not yet surveyed, while the PDF thread works on it.
  std::shared_ptr<SurveyRun> survey;
  std::uint64_t surveyed_version = 0;  // every page was surveyed at this edit version

  std::size_t page_count() const { return info.pages.size(); }
};

// Records a change just made: the previous bytes become the newest undo step (the
// oldest of more than kUndoLimit is dropped) and the redo steps are cleared.
void push_undo(DocFile& file, std::vector<std::uint8_t> previous, std::string label, ChangedPages pages = std::nullopt);

// Reads a document file whole. Only regular files are read: a pipe, device or folder
// is refused at once instead of being waited on. The error is the detail shown under
// the "couldn’t be opened" notice: a sentence that says what is wrong with the path
// ("/home/ann/a.pdf doesn’t exist.", "… is a link that points to itself or loops."),
// "It isn’t a regular file." for anything but a regular file, or empty_file_sentence
// for a file of no bytes.
Expected<std::vector<std::uint8_t>> read_document_file(const std::filesystem::path& path);

// What is said of a file of no bytes, which holds no document: "a.pdf is empty.".
std::string empty_file_sentence(const std::filesystem::path& path);

}  // namespace norvane
