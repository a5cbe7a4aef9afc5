#include "content_limit.h"

#include <memory>
#include <set>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>

namespace norvane::core {

namespace {

// Keeps (or only counts) what comes through, up to a budget; one byte more throws.
class BudgetSink final : public Pipeline {
 public:
  BudgetSink(std::uint64_t& budget, std::string* keep)
      : Pipeline("page content", nullptr), budget_(budget), keep_(keep) {}
  void write(unsigned char const* data, size_t len) override {
    if (len > budget_) {
      over = true;
      throw ContentTooLarge();
    }
    budget_ -= len;
    if (keep_) keep_->append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}

  bool over = false;

 private:
  std::uint64_t& budget_;
  std::string* keep_;
};

// Answers whether the library decoded the stream. It reports a failing pipeline as a
// failed decode and goes on; the sink's own mark says whether it was the budget.
bool pipe_within(QPDFObjectHandle stream, std::uint64_t& budget, std::string* keep) {
  BudgetSink sink(budget, keep);
  const bool filtered = stream.getDict().hasKey("/Filter");
  bool ok = false;
  try {
    ok = stream.pipeStreamData(&sink, nullptr, 0, filtered ? qpdf_dl_specialized : qpdf_dl_none, true, false);
  } catch (const ContentTooLarge&) {
    throw;
  } catch (...) {
    if (!sink.over) throw;
  }
  if (sink.over) throw ContentTooLarge();
  return ok;
}

// The streams the page's content draws with: its content streams, then the form
// XObjects of its resources and of theirs, each once.
void count_forms(QPDFObjectHandle resources, std::uint64_t& budget, std::set<QPDFObjGen>& seen, int depth) {
  if (depth > 32 || !resources.isDictionary()) return;
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) return;
  for (auto& [name, entry] : xobjects.ditems()) {
    if (!entry.isStream()) continue;
    if (entry.isIndirect() && !seen.insert(entry.getObjGen()).second) continue;
    QPDFObjectHandle dict = entry.getDict();
    if (!dict.getKey("/Subtype").isNameAndEquals("/Form")) continue;
    try {
      pipe_within(entry, budget, nullptr);
    } catch (const ContentTooLarge&) {
      throw;
    } catch (...) {
      // A form that does not decode draws nothing more.
    }
    count_forms(dict.getKey("/Resources"), budget, seen, depth + 1);
  }
}

}  // namespace

OpError content_too_large_error() {
  return core_error("pdf", "This page’s content is too large to read: it comes to more than 64 MB once decompressed.");
}

std::string read_content_stream(QPDFObjectHandle stream, std::uint64_t& budget) {
  std::string out;
  if (pipe_within(stream, budget, &out)) return out;
  // A stream that does not decode fails as the library reports it; what it gave
  // before failing was within the budget.
  std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_specialized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

bool page_content_fits(QPDF&, QPDFObjectHandle page, std::uint64_t limit) {
  std::uint64_t budget = limit;
  try {
    if (!page.isDictionary()) return true;
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
      streams = contents.getArrayAsVector();
    } else {
      streams.push_back(contents);
    }
    for (QPDFObjectHandle& stream : streams) {
      if (!stream.isStream()) continue;
      try {
        pipe_within(stream, budget, nullptr);
      } catch (const ContentTooLarge&) {
        throw;
      } catch (...) {}
    }
    // Resources inherited from the page tree count the same.
    QPDFObjectHandle node = page;
    for (int up = 0; up < 32 && node.isDictionary(); ++up) {
      QPDFObjectHandle resources = node.getKey("/Resources");
      if (resources.isDictionary()) {
        count_forms(resources, budget, seen, 0);
        break;
      }
      node = node.getKey("/Parent");
    }
  } catch (const ContentTooLarge&) {
    return false;
  } catch (...) {}
  return true;
}

}  // namespace norvane::core
