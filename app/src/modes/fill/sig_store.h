// Kept signatures: one PNG each in the data folder's Signatures folder, listed newest
// first in its index.json; signatures used once get a PNG in the cache folder's Temp
// folder and are never listed. The list is read from disk once per process and then
// kept in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "base/rgba_picture.h"
#include "modes/fill/sig_picture.h"

namespace norvane {

struct Sig {
  std::string id;
  std::string kind;  // "draw", "type" or "image" as written; any text as read
  bool operator==(const Sig&) const = default;
};

enum class SigKind { Draw, Type, Image };
const char* sig_kind_word(SigKind kind);

// Whether the id has the form the store writes: hex digits, "-", hex digits, with
// "once-" before them for a signature used once. Nothing else names a file.
bool sig_id_valid(std::string_view id);
bool sig_id_once(std::string_view id);

// A new id from the time in nanoseconds and the counter value, lower-case hex.
std::string sig_make_id(unsigned __int128 nanos, std::uint32_t counter, bool once);

// The picture file of a signature: Temp/{id}.png for one used once, else
// Signatures/{id}.png.
std::filesystem::path sig_file_path(std::string_view id);

// The index text: pretty-printed with two spaces, no line end at the end; "[]" empty.
std::string sig_index_text(const std::vector<Sig>& list);
// The entries of an index text, or none when it is malformed. Entries whose id the
// store would not write are dropped.
std::optional<std::vector<Sig>> sig_index_parse(std::string_view text);

// The kept signatures, newest first (read from index.json on the first call).
std::vector<Sig> sig_list();
// Forgets the list read, so the next sig_list reads index.json again.
void sig_list_reload();

// Saves the picture: kept (listed first) or used once. None when the picture or the
// index couldn't be written (a picture written for an index that failed is removed).
std::optional<Sig> sig_save(const RgbaPicture& picture, std::string_view kind, bool keep);

// Removes a kept signature: its picture, its entry, its texture. False for an id the
// store would not write (nothing is touched) and when the index couldn't be written.
bool sig_delete(std::string_view id);

// Removes the picture of a signature used once (and its texture); any other id is
// left alone.
void sig_release_once(std::string_view id);

// Removes every picture of a signature used once left in the Temp folder.
void sig_sweep_one_time();

// The picture of the signature, or none when its file is missing or unreadable.
std::optional<RgbaPicture> sig_load_image(const Sig& sig);

// The drawn signature that automation and the self-test use: two strokes.
std::vector<Stroke> sig_sample_strokes();

}  // namespace norvane
