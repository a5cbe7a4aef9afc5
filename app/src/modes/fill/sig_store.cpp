/*
 * Stores signatures as PNG files named by id, with the kept ones listed in an index file and
 * one-time ones put in the temporary folder. The list is read from disk on first use and then
 * served from a cache behind a mutex. Saving writes the picture, then the index, then the cache,
 * so that a failure part way leaves no entry without its picture. Ids are checked for their form
 * before text from outside becomes a file path.
 */
#include "modes/fill/sig_store.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/folders.h"
#include "export/png_encode.h"
#include "modes/fill/sig_texture.h"
#include "pdf/images.h"
#include "platform/fd_io.h"
#include "platform/replace_file.h"
#include "platform/set_aside.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

// Tells apart ids made in one run when the clock gives the same time twice.
std::atomic<std::uint32_t> sig_id_counter{0};

std::mutex& cache_lock() {
  static std::mutex m;
  return m;
}
// No value means the index hasn't been read; an empty list means it was read and holds nothing.
// Touch it only under cache_lock.
std::optional<std::vector<Sig>>& kept_sig_cache() {
  static std::optional<std::vector<Sig>> cache;
  return cache;
}

bool hex_run(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string hex(unsigned __int128 v) {
  // The loop would give an empty string for 0, which hex_run refuses, so the first id's counter
  // would make it invalid.
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s.insert(s.begin(), "0123456789abcdef"[static_cast<int>(v & 15)]);
    v >>= 4;
  }
  return s;
}

fs::path index_path() { return signatures_dir() / "index.json"; }

// index.json read whole; a malformed file is moved aside to index.json.bad so that no
// later save writes over the entries it may still hold.
std::vector<Sig> read_index() {
  const fs::path path = index_path();
  auto bytes = platform::read_regular_file(path);
  // An index that is absent or can't be read counts as an empty list.
  if (!bytes) return {};
  auto list = sig_index_parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!list) {
    platform::set_aside_as_bad(path);
    return {};
  }
  std::vector<Sig> kept;
  // Entries whose picture is gone are dropped from the list in memory; the index file changes only
  // at the next write.
  for (Sig& s : *list) {
    std::error_code ec;
    if (fs::exists(sig_file_path(s.id), ec)) kept.push_back(std::move(s));
  }
  return kept;
}

bool write_index(const std::vector<Sig>& list) {
  const std::string text = sig_index_text(list);
  return platform::replace_file(index_path(),
                                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
      .has_value();
}

// Takes the lock itself, so it must not be called with cache_lock held: the mutex isn't recursive.
void set_cache(std::vector<Sig> list) {
  std::lock_guard lock(cache_lock());
  kept_sig_cache() = std::move(list);
}

unsigned __int128 now_nanos() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before 1970 gives 0, as a negative count would turn into a huge unsigned number.
  return ns > 0 ? static_cast<unsigned __int128>(ns) : 0;
}

}  // namespace

const char* sig_kind_word(SigKind kind) {
  switch (kind) {
    case SigKind::Type: return "type";
    case SigKind::Image: return "image";
    case SigKind::Draw: break;
  }
  return "draw";
}

bool sig_id_once(std::string_view id) { return id.size() >= 5 && id.substr(0, 5) == "once-"; }

// After an optional "once-" there must be hex digits, one dash and hex digits, so no slash or dot
// gets through: "1a2b-0" passes and "../a-1" fails.
bool sig_id_valid(std::string_view id) {
  if (sig_id_once(id)) id.remove_prefix(5);
  const std::size_t dash = id.find('-');
  if (dash == std::string_view::npos) return false;
  return hex_run(id.substr(0, dash)) && hex_run(id.substr(dash + 1));
}

// For example, 255 nanoseconds with counter 3 gives "ff-3" when kept and "once-ff-3" when used
// once.
std::string sig_make_id(unsigned __int128 nanos, std::uint32_t counter, bool once) {
  return (once ? "once-" : "") + hex(nanos) + "-" + hex(counter);
}

// The id goes into the path unchecked; ids that come from a caller or the index have to pass
// sig_id_valid first.
fs::path sig_file_path(std::string_view id) {
  const std::string name = std::string(id) + ".png";
  return sig_id_once(id) ? temp_dir() / name : signatures_dir() / name;
}

std::string sig_index_text(const std::vector<Sig>& list) {
  if (list.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    out += "  {\n    \"id\": " + nlohmann::json(list[i].id).dump() +
           ",\n    \"kind\": " + nlohmann::json(list[i].kind).dump() + "\n  }";
    out += i + 1 < list.size() ? ",\n" : "\n";
  }
  return out + "]";
}

std::optional<std::vector<Sig>> sig_index_parse(std::string_view text) {
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  std::vector<Sig> list;
  for (const nlohmann::json& e : doc) {
    Sig sig;
    // An entry may be an object or a pair such as ["1a-0", "draw"]. An entry of another shape
    // fails the whole list, which makes read_index move the file aside, whereas a well-shaped
    // entry with a foreign id is merely skipped.
    if (e.is_object()) {
      auto id = e.find("id");
      auto kind = e.find("kind");
      if (id == e.end() || kind == e.end() || !id->is_string() || !kind->is_string()) return std::nullopt;
      sig = {id->get<std::string>(), kind->get<std::string>()};
    } else if (e.is_array() && e.size() == 2 && e[0].is_string() && e[1].is_string()) {
      sig = {e[0].get<std::string>(), e[1].get<std::string>()};
    } else {
      return std::nullopt;
    }
    // Only ids the store itself writes name a file: anything else could reach
    // outside the folder.
    if (sig_id_valid(sig.id)) list.push_back(std::move(sig));
  }
  return list;
}

// Gives a copy, so callers can change it without the lock. The first call reads the disk while
// holding the lock.
std::vector<Sig> sig_list() {
  std::lock_guard lock(cache_lock());
  if (!kept_sig_cache()) kept_sig_cache() = read_index();
  return *kept_sig_cache();
}

void sig_list_reload() {
  std::lock_guard lock(cache_lock());
  kept_sig_cache().reset();
}

std::optional<Sig> sig_save(const RgbaPicture& picture, std::string_view kind, bool keep) {
  const std::uint32_t counter = sig_id_counter.fetch_add(1);
  Sig sig{sig_make_id(now_nanos(), counter, !keep), std::string(kind)};
  if (picture.pixels.size() < std::size_t{picture.width} * picture.height * 4) return std::nullopt;
  auto png = png_encode_rgba(std::span(picture.pixels.data(), std::size_t{picture.width} * picture.height * 4),
                             picture.width, picture.height);
  if (!png) return std::nullopt;
  const fs::path file = sig_file_path(sig.id);
  // The picture is in place before the index names it.
  if (!platform::replace_file(file, *png)) return std::nullopt;
  if (keep) {
    std::vector<Sig> list = sig_list();
    // The newest signature comes first.
    list.insert(list.begin(), sig);
    // Without its entry the picture would never be listed, so it is removed again and the cache
    // stays as it was.
    if (!write_index(list)) {
      std::error_code ec;
      fs::remove(file, ec);
      return std::nullopt;
    }
    set_cache(std::move(list));
  }
  return sig;
}

bool sig_delete(std::string_view id) {
  if (!sig_id_valid(id)) return false;
  std::vector<Sig> list = sig_list();
  std::vector<Sig> rest;
  bool removed_file = false;
  for (Sig& s : list) {
    // Every entry with this id is dropped, should it occur twice, but the file is removed once.
    if (s.id == id) {
      if (!removed_file) {
        std::error_code ec;
        fs::remove(sig_file_path(s.id), ec);
        removed_file = true;
      }
      continue;
    }
    rest.push_back(std::move(s));
  }
  // The result tells only whether the index was written; the cache and the texture let go of the
  // signature either way.
  const bool written = write_index(rest);
  set_cache(std::move(rest));
  sig_texture_forget(id);
  return written;
}

void sig_release_once(std::string_view id) {
  // Kept signatures are left alone, so this does nothing for their ids.
  if (!sig_id_once(id) || !sig_id_valid(id)) return;
  std::error_code ec;
  fs::remove(sig_file_path(id), ec);
  sig_texture_forget(id);
}

void sig_sweep_one_time() {
  std::error_code ec;
  for (fs::directory_iterator it(temp_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string stem = p.stem().string();
    // The temporary folder can hold other files, so only PNGs whose name is a well-formed one-time
    // id are removed.
    if (p.extension() == ".png" && sig_id_once(stem) && sig_id_valid(stem)) {
      // A separate error code, so that one file that can't be removed doesn't end the sweep.
      std::error_code rm;
      fs::remove(p, rm);
    }
  }
}

std::optional<RgbaPicture> sig_load_image(const Sig& sig) {
  if (!sig_id_valid(sig.id)) return std::nullopt;
  auto bytes = platform::read_regular_file(sig_file_path(sig.id));
  if (!bytes) return std::nullopt;
  auto image = decode_image(*bytes);
  if (!image || image->width == 0 || image->height == 0) return std::nullopt;
  RgbaPicture picture{image->width, image->height, {}};
  const std::size_t n = std::size_t{image->width} * image->height;
  // Stored alpha is taken as it is, with no paper clearing here. Pixels without alpha become
  // opaque.
  if (image->channels == 4) {
    picture.pixels = std::move(image->pixels);
    picture.pixels.resize(n * 4);
  } else {
    picture.pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      for (int c = 0; c < 3; ++c) picture.pixels[i * 4 + c] = image->pixels[i * 3 + c];
      picture.pixels[i * 4 + 3] = 255;
    }
  }
  return picture;
}

// A fixed sample: a wave of 61 points from x 40 to 420 whose main swing shrinks from 26 to 13, and
// a short three-point stroke.
std::vector<Stroke> sig_sample_strokes() {
  Stroke wave;
  for (int i = 0; i <= 60; ++i) {
    const float t = static_cast<float>(i) / 60.0f;
    const float x = 40.0f + 380.0f * t;
    const float y = 92.0f + (1.0f - 0.5f * t) * 26.0f * std::sin(-14.0f * t) + 10.0f * std::sin(-3.0f * t);
    wave.push_back({x, y});
  }
  return {wave, {{150, 120}, {230, 116}, {330, 112}}};
}

}  // namespace norvane
