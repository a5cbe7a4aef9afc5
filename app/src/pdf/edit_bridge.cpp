#include "pdf/edit_bridge.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>
#include <regex>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "pdf/doc.h"
#include "pdf/doc_calls.h"

namespace norvane {

namespace {

// The password a batch's new bytes open with: the user password of its last
// "encrypt" (the one the core's save applies), none when nothing encrypts them.
std::optional<std::string> batch_password(const core::EditRequest& request) {
  std::optional<std::string> password;
  for (const core::Op& op : request.ops) {
    if (const auto* e = std::get_if<core::op::Encrypt>(&op)) password = e->user_password;
  }
  return password;
}

// Work on the written bytes while the core reads them back, given what they need to
// open (the password of the batch's last "encrypt").
using WhileChecking = std::function<void(std::span<const std::uint8_t>, const std::optional<std::string>&)>;

// Runs the batch over the bytes into `out`; the core's reply.
Expected<nlohmann::json> run_batch(const core::RasterizeCallback& rasterize, std::span<const std::uint8_t> bytes,
                                   nlohmann::json ops, core::OutputBytes& out, const WhileChecking& meanwhile,
                                   const core::LetGo& let_go = {}) {
  // The saved bytes carry no security, so the request never has a password.
  nlohmann::json object = nlohmann::json::object();
  object["ops"] = std::move(ops);
  core::ReadResult<core::EditRequest> read = core::deserialize_edit_request(object);
  if (const auto* fault = std::get_if<core::ReadError>(&read)) {
    return unexpected("Bad engine request: " + fault->description);
  }
  core::EditRequest request = std::get<core::EditRequest>(std::move(read));
  const std::optional<std::string> password = batch_password(request);
  core::WhileReadingBack while_reading;
  if (meanwhile) while_reading = [&](std::span<const std::uint8_t> written) { meanwhile(written, password); };
  core::Outcome<nlohmann::json> done =
      core::apply_ops_to(bytes, std::move(request), rasterize, out, while_reading, let_go);
  if (!done) return unexpected(plain_refusal(done.error().message));
  return done.take();
}

}  // namespace

std::string plain_refusal(const std::string& core_message) {
  static constexpr std::string_view kLibrary = "The PDF couldn’t be read: ";
  if (!core_message.starts_with(kLibrary)) return core_message;
  std::string said = core_message.substr(kLibrary.size());
  std::string lower = said;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&lower](std::string_view part) { return lower.find(part) != std::string::npos; };
  // What the damage means for the person, by the library's words for it.
  static const std::regex missing_object("object \\d+ \\d+ is missing");
  std::string_view what;
  if (has("unfilterable") || has("stream data") || has("decompress") || has("inflate") || has("zlib"))
    what = "one of its streams can’t be read";
  else if (std::regex_search(lower, missing_object))
    what = "a part it refers to is missing";
  else if (has("loop detected"))
    what = "its list of pages loops back on itself";
  else if (lower.starts_with("expected ") && has(", found "))
    what = "one of its parts isn’t of the kind it should be";
  else
    return core_message;
  std::fprintf(stderr, "The PDF library refused an edit: %s\n", said.c_str());
  return fmt::format("This PDF is damaged in a way that can’t be edited: {}.", what);
}

Expected<AppliedBatch> engine_apply_ops(const Pdfium& pdfium, std::span<const std::uint8_t> bytes, nlohmann::json ops) {
  core::VectorOutput out(bytes.size());
  Expected<nlohmann::json> reply = run_batch(make_rasterize_callback(pdfium), bytes, std::move(ops), out, {});
  if (!reply) return unexpected(std::move(reply.error()));
  return AppliedBatch{std::move(out.bytes), std::move(*reply)};
}

Expected<std::uint64_t> engine_measure_ops(const Pdfium& pdfium, std::span<const std::uint8_t> bytes,
                                           nlohmann::json ops) {
  core::CountingOutput out;
  Expected<nlohmann::json> reply = run_batch(make_rasterize_callback(pdfium), bytes, std::move(ops), out, {});
  if (!reply) return unexpected(std::move(reply.error()));
  return out.count;
}

Expected<BatchReply> apply_ops_job(Engine& engine, std::uint64_t id, nlohmann::json ops) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  // The bytes the document was loaded from stand for it while they are current; only
  // a document changed through PDFium (or one that cannot be read as it was loaded) is
  // saved first.
  std::optional<std::vector<std::uint8_t>> saved;
  if (!(*doc)->bytes_current) {
    Expected<std::vector<std::uint8_t>> written = engine_save_bytes(**doc);
    if (!written) return unexpected(std::move(written.error()));
    saved = std::move(*written);
  }
  const std::span<const std::uint8_t> before = saved ? std::span<const std::uint8_t>(*saved) : (*doc)->bytes;
  core::VectorOutput out(before.size());
  // PDFium loads the new bytes while the core reads them back. Declared after `out`, a
  // document loaded for a batch that then fails is closed before the bytes it reads go.
  Expected<std::unique_ptr<OpenDoc>> loaded = unexpected(std::string("The edited PDF couldn’t be loaded."));
  Expected<nlohmann::json> reply = unexpected(std::string("The edit couldn’t be made."));
  // The batch runs on the batch thread, which frees the document the core read once
  // the batch has answered; PDFium's work comes back here.
  engine.batches.run([&](const CallBack& back, const KeepToFree& keep) {
    const core::RasterizeCallback here = make_rasterize_callback(engine.pdfium);
    const core::RasterizeCallback rasterize = [&](std::span<const std::uint8_t> pdf, std::uint32_t width,
                                                  std::uint32_t height) {
      std::optional<std::vector<std::uint8_t>> pixels;
      back([&] { pixels = here(pdf, width, height); });
      return pixels;
    };
    reply = run_batch(
        rasterize, before, std::move(ops), out,
        [&](std::span<const std::uint8_t> written, const std::optional<std::string>& password) {
          // A batch that encrypts gives bytes that open only with its password; the
          // open document holds them decrypted, as every document in the engine is.
          back([&] { loaded = engine_load_borrowed(engine.pdfium, written, password); });
        },
        keep);
  });
  if (!reply) return unexpected(std::move(reply.error()));
  if (!loaded) return unexpected(std::move(loaded.error()));
  (*loaded)->bytes = std::move(out.bytes);  // the storage PDFium reads moves with the vector
  std::unique_ptr<OpenDoc> replaced = std::exchange(engine.docs[id], std::move(*loaded));
  if (!saved) {
    // The undo step keeps the replaced document's own bytes: the vector's storage moves
    // out whole, and the document reading it is closed at once.
    saved = std::move(replaced->bytes);
  }
  replaced.reset();
  return BatchReply{std::move(*saved), std::move(*reply)};
}

Expected<BatchChange> apply_change_job(Engine& engine, std::uint64_t id, nlohmann::json ops,
                                       const ChangedPages& changed, std::size_t old_count) {
  Expected<BatchReply> applied = apply_ops_job(engine, id, std::move(ops));
  if (!applied) return unexpected(std::move(applied.error()));
  return BatchChange{change_answer(engine, id, std::move(applied->previous), changed, old_count),
                     std::move(applied->reply)};
}

ChangedPages batch_pages(const nlohmann::json& ops) {
  static constexpr std::array<std::string_view, 7> kOnOnePage = {"redact",    "remove_text", "add_text",    "add_rects",
                                                                 "add_image", "move_image",  "delete_image"};
  std::vector<std::uint64_t> pages;
  auto add_page = [&pages](const nlohmann::json& spec) {
    auto it = spec.find("page");
    if (it == spec.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return false;
    pages.push_back(it->get<std::uint64_t>());
    return true;
  };
  if (!ops.is_array()) return std::nullopt;
  for (const nlohmann::json& op : ops) {
    if (!op.is_object()) return std::nullopt;
    auto tag = op.find("op");
    if (tag == op.end() || !tag->is_string()) return std::nullopt;
    const std::string& name = tag->get_ref<const std::string&>();
    if (name == "add_texts") {
      auto texts = op.find("texts");
      if (texts == op.end() || !texts->is_array()) return std::nullopt;
      for (const nlohmann::json& t : *texts) {
        if (!t.is_object() || !add_page(t)) return std::nullopt;
      }
    } else if (std::find(kOnOnePage.begin(), kOnOnePage.end(), name) == kOnOnePage.end() || !add_page(op)) {
      return std::nullopt;
    }
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

Expected<nlohmann::json> worker_apply_ops(PdfWorker& worker, DocFile& file, std::string label, nlohmann::json ops) {
  const std::uint64_t id = file.id;
  ChangedPages changed = batch_pages(ops);
  Expected<BatchReply> answer = worker_call_sync(
      worker, [id, ops = std::move(ops)](Engine& engine) mutable { return apply_ops_job(engine, id, std::move(ops)); });
  if (!answer) return unexpected(std::move(answer.error()));
  push_undo(file, std::move(answer->previous), std::move(label), changed);
  worker_doc_info(worker, file, changed);
  return std::move(answer->reply);
}

Expected<std::vector<std::uint8_t>> encrypt_bytes_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                                      std::string password) {
  nlohmann::json ops = nlohmann::json::array();
  ops.push_back({{"op", "encrypt"}, {"user_password", std::move(password)}, {"owner_password", ""}});
  Expected<AppliedBatch> applied = engine_apply_ops(engine.pdfium, bytes, std::move(ops));
  if (!applied) return unexpected(std::move(applied.error()));
  return std::move(applied->bytes);
}

Expected<std::vector<std::uint8_t>> worker_encrypt_bytes(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                                         std::string password) {
  return worker_call_sync(worker, [bytes = std::move(bytes), password = std::move(password)](Engine& engine) mutable {
    return encrypt_bytes_job(engine, std::move(bytes), std::move(password));
  });
}

}  // namespace norvane
