#include "form_tree_limit.h"

#include <cstdint>
#include <map>

#include <qpdf/QPDFObjectHandle.hh>

namespace norvane::core {

namespace {

struct FormTreeTooLarge {};

class FormTreeWalk {
 public:
  FormTreeShape shape = FormTreeShape::Sound;

  // The visits a reader makes to the field and all below it, counting each path once;
  // each field is read once here.
  std::uint64_t visits(QPDFObjectHandle field, int depth) {
    if (depth > kMaxFormTreeDepth) {
      shape = FormTreeShape::TooDeep;
      throw FormTreeTooLarge();
    }
    if (!field.isDictionary()) return 0;
    const bool indirect = field.isIndirect();
    const QPDFObjGen id = indirect ? field.getObjGen() : QPDFObjGen();
    if (indirect) {
      auto [at, fresh] = state_.try_emplace(id, kOnPath);
      if (!fresh) {
        if (at->second == kOnPath) {
          shape = FormTreeShape::Loops;
          throw FormTreeTooLarge();
        }
        return at->second;
      }
    }
    std::uint64_t below = 1;
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (kids.isArray()) {
      const int n = kids.getArrayNItems();
      for (int k = 0; k < n; ++k) {
        read(1);
        below += visits(kids.getArrayItem(k), depth + 1);
        if (below > kMaxFormTreeVisits) too_large();
      }
    }
    if (indirect) state_[id] = below;
    read(1);
    return below;
  }

  // Counts entries and fields read: the walk itself stays within a bound too.
  void read(std::uint64_t n) {
    reads_ += n;
    if (reads_ > 2 * kMaxFormTreeVisits) too_large();
  }

 private:
  static constexpr std::uint64_t kOnPath = UINT64_MAX;
  [[noreturn]] void too_large() {
    shape = FormTreeShape::TooLarge;
    throw FormTreeTooLarge();
  }

  // Each field met: on the path being walked, or the visits it and its kids cost.
  std::map<QPDFObjGen, std::uint64_t> state_;
  std::uint64_t reads_ = 0;
};

}  // namespace

FormTreeShape measure_form_tree(QPDF& pdf) {
  FormTreeWalk walk;
  try {
    QPDFObjectHandle fields = pdf.getRoot().getKey("/AcroForm").getKey("/Fields");
    if (!fields.isArray()) return FormTreeShape::Sound;
    std::uint64_t all = 0;
    const int n = fields.getArrayNItems();
    for (int k = 0; k < n; ++k) {
      walk.read(1);
      all += walk.visits(fields.getArrayItem(k), 0);
      if (all > kMaxFormTreeVisits) return FormTreeShape::TooLarge;
    }
  } catch (const FormTreeTooLarge&) {
    return walk.shape;
  } catch (...) {
    // What the library cannot read, a reader cannot walk either.
  }
  return walk.shape;
}

}  // namespace norvane::core
