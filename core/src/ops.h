// The edit-operation core: an edit request (a password and a list of edit
// operations), its reader, and `apply_ops`, which opens a PDF's bytes, runs the
// operations in order, saves and answers with the new bytes and a JSON reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "outcome.h"

namespace norvane::core {

// A box of an edit operation: two opposite corners, held as the smaller and larger x and y.
struct EditRect {
  double left = 0, bottom = 0, right = 0, top = 0;
  bool operator==(const EditRect&) const = default;
};

// A DeviceRGB colour, components 0..1 (neither checked nor clamped).
using Rgb = std::array<double, 3>;

// [a b c d e f]: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool operator==(const Matrix&) const = default;
};

// One text to add to a page.
struct TextSpec {
  std::size_t page = 0;
  double x = 0, y = 0, size = 0;
  std::string font = "Helvetica";
  Rgb color{0, 0, 0};
  std::string text;
  double rotation = 0;
  bool invisible = false;
  std::optional<double> width;
  std::optional<double> leading;
  bool operator==(const TextSpec&) const = default;
};

// The image file of an "add_image" operation.
struct ImageSource {
  std::string path;
  std::string format;  // "jpeg" or "rgba"; others are refused when the operation runs
  std::uint32_t width = 0, height = 0;
  bool operator==(const ImageSource&) const = default;
};

// The options of a "compress" operation.
struct CompressOptions {
  double max_ppi = 0;
  std::uint8_t quality = 0;
  // Only the size of the written file is wanted: each new image is written as a
  // stand-in of its encoded length, so the encoded images are not held until the save.
  bool sizes_only = false;
  bool operator==(const CompressOptions&) const = default;
};

namespace op {
struct Redact {
  std::size_t page = 0;
  std::vector<EditRect> rects;
  std::optional<Rgb> fill = Rgb{0, 0, 0};  // none: nothing is painted
  bool keep_annotations = false;
  bool operator==(const Redact&) const = default;
};
struct RemoveText {
  std::size_t page = 0;
  std::vector<EditRect> rects;
  bool operator==(const RemoveText&) const = default;
};
struct AddText {
  TextSpec text;
  bool operator==(const AddText&) const = default;
};
struct AddTexts {
  std::vector<TextSpec> texts;
  bool operator==(const AddTexts&) const = default;
};
struct AddRects {
  std::size_t page = 0;
  std::vector<EditRect> rects;
  Rgb color{1, 1, 1};
  bool operator==(const AddRects&) const = default;
};
struct AddImage {
  std::size_t page = 0;
  ImageSource image;
  Matrix matrix;
  bool operator==(const AddImage&) const = default;
};
struct MoveImage {
  std::size_t page = 0;
  std::size_t op_index = 0;
  Matrix matrix;
  bool operator==(const MoveImage&) const = default;
};
struct DeleteImage {
  std::size_t page = 0;
  std::size_t op_index = 0;
  bool operator==(const DeleteImage&) const = default;
};
struct Compress {
  CompressOptions options;
  bool operator==(const Compress&) const = default;
};
struct CompleteForm {
  bool operator==(const CompleteForm&) const = default;
};
struct Encrypt {
  std::string user_password;
  std::string owner_password;  // empty: the user password serves as owner password too
  bool operator==(const Encrypt&) const = default;
};
}  // namespace op

// One edit operation; the alternatives are in the order of their tag numbers 0 to 10.
using Op = std::variant<op::Redact, op::RemoveText, op::AddText, op::AddTexts, op::AddRects, op::AddImage,
                        op::MoveImage, op::DeleteImage, op::Compress, op::CompleteForm, op::Encrypt>;

// The operation tags, by tag number.
inline constexpr std::array<const char*, 11> kOpTags = {
    "redact",     "remove_text",  "add_text", "add_texts",     "add_rects", "add_image",
    "move_image", "delete_image", "compress", "complete_form", "encrypt",
};

struct EditRequest {
  std::optional<std::string> password;
  std::vector<Op> ops;
  bool operator==(const EditRequest&) const = default;
};

// Why a request could not be read: the JSON reader's description of the first fault.
struct ReadError {
  std::string description;
};

template <class T>
using ReadResult = std::variant<T, ReadError>;

ReadResult<EditRequest> deserialize_edit_request(const nlohmann::json& value);
ReadResult<Op> deserialize_op(const nlohmann::json& value);
ReadResult<TextSpec> deserialize_text_spec(const nlohmann::json& value);
ReadResult<ImageSource> deserialize_image_source(const nlohmann::json& value);
// The tag number 0..10 of an "op" value.
ReadResult<std::size_t> op_tag_visitor(const nlohmann::json& value);

// Counters of one redaction (and the batch's totals of its "redact" operations).
struct RedactionStats {
  std::uint64_t glyphs_removed = 0;
  std::uint64_t runs_removed_whole = 0;
  std::uint64_t images_changed = 0;
  std::uint64_t images_removed = 0;
  std::uint64_t paths_removed = 0;
  std::uint64_t annotations_removed = 0;
  RedactionStats& operator+=(const RedactionStats& other);
  bool operator==(const RedactionStats&) const = default;
};

nlohmann::json redaction_stats_json(const RedactionStats& stats);

// Renders page 1 of a one-page PDF at exactly width × height pixels; answers
// width × height × 3 bytes of RGB (rows from the top), or nothing on failure.
using RasterizeCallback = std::function<std::optional<std::vector<std::uint8_t>>(
    std::span<const std::uint8_t> pdf, std::uint32_t width, std::uint32_t height)>;

// What a successful batch gives: the new file and the reply
// {"redacted": totals, "results": [one value per operation], "size": bytes}.
struct AppliedOps {
  std::vector<std::uint8_t> bytes;
  nlohmann::json reply;
};

// Opens the bytes (with the request's password), runs the operations in order,
// saves, and answers; the first failing operation fails the whole batch and no
// bytes are produced. Keeps no state between calls; never throws.
// A request with no operations is the repair of a damaged file: the file is written
// anew as it reads, a page tree that can't be walked built anew from the pages it holds.
Outcome<AppliedOps> apply_ops(std::span<const std::uint8_t> pdf_bytes, EditRequest request,
                              const RasterizeCallback& rasterize);

// Where a batch writes its file: the bytes are appended piece by piece, then the whole
// is read back before the batch counts as done. A member that throws fails the batch.
class OutputBytes {
 public:
  virtual ~OutputBytes() = default;
  virtual void append(std::span<const std::uint8_t> bytes) = 0;
  // Everything appended so far; valid until the next append.
  virtual std::span<const std::uint8_t> written() = 0;
  // False for an output that only counts what comes to it: there is then nothing to
  // read back, and `written` answers nothing.
  virtual bool keeps() const { return true; }
};

// Counts the bytes of a file that is not kept, for its size alone.
class CountingOutput : public OutputBytes {
 public:
  void append(std::span<const std::uint8_t> more) override { count += more.size(); }
  std::span<const std::uint8_t> written() override { return {}; }
  bool keeps() const override { return false; }
  std::uint64_t count = 0;
};

// Output into a vector with room for about `expected` bytes, the size the document was
// opened from: a growing buffer would hold its old and its new storage at once each
// time it grows. Pages of the room not written are never touched, so a generous guess
// costs no memory.
class VectorOutput : public OutputBytes {
 public:
  explicit VectorOutput(std::size_t expected);
  void append(std::span<const std::uint8_t> more) override;
  std::span<const std::uint8_t> written() override;
  std::vector<std::uint8_t> bytes;
};

// Work for the calling thread while the written file is read back on another: it is
// given everything written (as `OutputBytes::written` answers it). Whatever it builds
// on those bytes must be dropped if the batch then fails.
using WhileReadingBack = std::function<void(std::span<const std::uint8_t> written)>;

// The same batch over an open file that the PDF object library reads as it needs it
// (the file is never held in memory whole), written into `out`; answers the reply.
// On failure what `out` holds is no file and must be dropped. The file stays open.
Outcome<nlohmann::json> apply_ops_to(std::FILE* pdf_file, EditRequest request, const RasterizeCallback& rasterize,
                                     OutputBytes& out);

// Takes the document a batch read once the batch is done with it, to be freed where it
// keeps no one waiting: freeing a large document's objects takes about as long as
// reading them. It reads nothing of the bytes it was opened from as it goes.
using LetGo = std::function<void(std::shared_ptr<void> document)>;

// The same over bytes that the caller keeps alive and unchanged, with work for the
// calling thread during the read-back. Given `let_go`, the batch hands it its document
// instead of freeing it before it answers.
Outcome<nlohmann::json> apply_ops_to(std::span<const std::uint8_t> pdf_bytes, EditRequest request,
                                     const RasterizeCallback& rasterize, OutputBytes& out,
                                     const WhileReadingBack& meanwhile, const LetGo& let_go = {});

// The new images of one measured compress, set aside in an unnamed temporary file, with
// what is needed to write the compressed file again from the same bytes without
// decoding or encoding any image. Shared by whoever may write it.
class KeptCompress;

// One compress measured: the size of the file it writes, and its images when kept.
struct MeasuredCompress {
  std::uint64_t size = 0;
  std::shared_ptr<const KeptCompress> kept;
};

// The sizes of the files that a batch of one "compress" operation would write from these
// (unencrypted) bytes with each of the options, in their order, as one with
// `sizes_only` would count them. Every image is read and decoded once for all of the
// options, and decoded, resized and encoded on a few threads. `measured` is told each
// compress (with its index) as soon as it is measured. With `keep` each compress's new images
// are kept for `write_kept_compress`. Never throws.
Outcome<std::vector<MeasuredCompress>> measure_compress_presets(
    std::span<const std::uint8_t> pdf_bytes, std::span<const CompressOptions> options,
    const std::function<void(std::size_t, const MeasuredCompress&)>& measured = {}, bool keep = false);

// Writes into `out` the file the measured compress counted, from the same bytes it was
// measured on, with its kept images: exactly the measured size, read back as every
// batch is. Fails with the field "kept" when the bytes are not the ones measured (the
// caller then compresses afresh). Answers the written size. Never throws.
Outcome<std::uint64_t> write_kept_compress(std::span<const std::uint8_t> pdf_bytes, const KeptCompress& kept,
                                           OutputBytes& out);

}  // namespace norvane::core
