// Content-stream redaction: one scan of the content gives the position of every
// glyph, image, form and path; the decisions against the boxes fill a
// replacement list, and one assembly writes the new operations. Text keeps its
// remaining glyphs where they were: a partly covered run becomes a TJ whose
// numbers stand in for the advances of the glyphs it lost.
#include <algorithm>
#include <cmath>
#include <optional>

#include "content_scanner.h"
#include "ops_document.h"
#include "redact.h"

namespace norvane::core {

namespace {

QPDFObjectHandle make_real(double value) {
  if (!std::isfinite(value)) value = 0;
  return QPDFObjectHandle::newReal(format_number(value));
}

ContentOp op_with(const char* name, std::vector<QPDFObjectHandle> operands) {
  return ContentOp{name, std::move(operands)};
}

// The form's BBox mapped to the space of the scanned content; none when the
// form has no usable BBox.
std::optional<Box> placed_form_box(QPDF& pdf, QPDFObjectHandle dictionary, const Matrix& m) {
  QPDFObjectHandle bbox = resolve_reference(pdf, dictionary.getKey("/BBox"));
  if (!bbox.isArray() || bbox.getArrayNItems() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = number_value(resolve_reference(pdf, bbox.getArrayItem(i)));
  }
  const double left = std::fmin(v[0], v[2]), right = std::fmax(v[0], v[2]);
  const double bottom = std::fmin(v[1], v[3]), top = std::fmax(v[1], v[3]);
  const Matrix unit{right - left, 0, 0, top - bottom, left, bottom};
  return unit_square_bbox(matrix_multiply(unit, m));
}

// The rebuilt array of a partly covered run: kept glyphs as strings, the
// advances of removed ones (and the numbers between them) merged into numbers.
QPDFObjectHandle rebuild_run(const ContentOp& operation, const TextRun& run, const std::vector<bool>& covered) {
  std::vector<QPDFObjectHandle> elements;
  QPDFObjectHandle last = operation.operands.empty() ? QPDFObjectHandle::newNull() : operation.operands.back();
  if (operation.op == "TJ" && last.isArray()) {
    elements = last.getArrayAsVector();
  } else if (!operation.operands.empty()) {
    elements.push_back(last);
  }
  const FontWidthModel& font = *run.font;
  const std::size_t n = run.glyphs.size();
  const double tfs = run.size;
  std::vector<QPDFObjectHandle> out;
  std::string pending;
  double total = 0;
  std::size_t p = 0;
  const auto flush_pending = [&] {
    if (pending.empty()) return;
    out.push_back(QPDFObjectHandle::newString(pending));
    pending.clear();
  };
  for (QPDFObjectHandle& element : elements) {
    if (is_number(element)) {
      flush_pending();
      total += number_value(element);
    } else if (element.isString()) {
      for (const GlyphCode& code : split_glyph_codes(font, element.getStringValue())) {
        const GlyphBox& glyph = run.glyphs[std::min(p, n - 1)];
        if (p < n && covered[p]) {
          flush_pending();
          const double spacing = run.char_spacing + (glyph.is_space ? run.word_spacing : 0.0);
          total -= glyph.width * 1000 + (tfs != 0 ? spacing * 1000 / tfs : 0.0);
        } else {
          if (total != 0 || std::isnan(total)) {
            out.push_back(make_real(total));
            total = 0;
          }
          pending += code.bytes;
        }
        ++p;
      }
    }
  }
  flush_pending();
  if (total != 0 || std::isnan(total)) out.push_back(make_real(total));
  return QPDFObjectHandle::newArray(out);
}

// Where marked content opens and closes: for every operation the innermost
// span (the position of its BDC or BMC) it lies in, and every span's parent.
struct MarkedSpans {
  std::vector<std::int64_t> span_of;  // per operation; -1 outside any span
  std::vector<std::int64_t> parent;   // per operation, meaningful for BDC and BMC

  explicit MarkedSpans(const ContentOps& ops) : span_of(ops.size(), -1), parent(ops.size(), -1) {
    std::vector<std::int64_t> open;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      const std::string& op = ops[i].op;
      const std::int64_t current = open.empty() ? -1 : open.back();
      span_of[i] = current;
      if (op == "BDC" || op == "BMC") {
        parent[i] = current;
        open.push_back(static_cast<std::int64_t>(i));
      } else if (op == "EMC" && !open.empty()) {
        open.pop_back();
      }
    }
  }

  // Marks the spans around the operation (innermost first) as having lost content.
  void mark(std::size_t op_index, std::vector<bool>& lost) const {
    if (op_index >= span_of.size()) return;
    for (std::int64_t s = span_of[op_index]; s >= 0 && !lost[s]; s = parent[s]) lost[s] = true;
  }
};

bool holds_text_alternative(QPDFObjectHandle dictionary) {
  if (!dictionary.isDictionary()) return false;
  for (const char* key : kTextAlternatives) {
    if (dictionary.hasKey(key)) return true;
  }
  return false;
}

QPDFObjectHandle without_text_alternatives(QPDFObjectHandle dictionary) {
  QPDFObjectHandle copy = dictionary.shallowCopy();
  for (const char* key : kTextAlternatives) copy.removeKey(key);
  return copy;
}

// The BDC of a span that lost content, without the entries that spell out its
// text; none when it holds none. The MCID it carries is added to `mcids`.
std::optional<ContentOp> scrub_marked_content(QPDF& pdf, const ContentOp& bdc, QPDFObjectHandle resources,
                                              LostMarkedContent* mcids) {
  if (bdc.op != "BDC" || bdc.operands.size() < 2) return std::nullopt;
  QPDFObjectHandle properties = bdc.operands[1];
  QPDFObjectHandle dictionary = properties;
  if (properties.isName()) {
    auto named = resource_sub_dictionary(resources, pdf, "Properties");
    if (!named) return std::nullopt;
    dictionary = resolve_reference(pdf, named->getKey(properties.getName()));
  }
  if (!dictionary.isDictionary()) return std::nullopt;
  if (mcids) {
    QPDFObjectHandle mcid = resolve_reference(pdf, dictionary.getKey("/MCID"));
    if (mcid.isInteger()) mcids->insert(mcid.getIntValue());
  }
  if (!holds_text_alternative(dictionary)) return std::nullopt;
  ContentOp out = bdc;
  if (properties.isName()) {
    // The entry itself is replaced, so the original properties do not stay
    // listed (and in the file); other spans naming it lose the entries too.
    QPDFObjectHandle named = resolved_sub_dictionary(pdf, resources, "Properties");
    named.replaceKey(properties.getName(), without_text_alternatives(dictionary));
    resources.replaceKey("/Properties", named);
  } else {
    out.operands[1] = without_text_alternatives(dictionary);
  }
  return out;
}

// One entry of the replacement list: none keeps the operation.
struct Replacement {
  std::optional<ContentOps> ops;
  bool hex = false;
};

}  // namespace

bool box_overlaps(const Box& a, const EditRect& b) {
  return a[2] > b.left && a[0] < b.right && a[3] > b.bottom && a[1] < b.top;
}

bool box_inside(const Box& a, const EditRect& b) {
  return a[0] >= b.left && a[2] <= b.right && a[1] >= b.bottom && a[3] <= b.top;
}

bool overlaps_any(const Box& a, const std::vector<EditRect>& boxes) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const EditRect& b) { return box_overlaps(a, b); });
}

bool inside_any(const Box& a, const std::vector<EditRect>& boxes) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const EditRect& b) { return box_inside(a, b); });
}

ContentOps expand_quote_operators(const ContentOp& operation) {
  if (operation.op == "'") return {op_with("T*", {})};
  if (operation.op == "\"" && operation.operands.size() == 3) {
    return {op_with("Tw", {operation.operands[0]}), op_with("Tc", {operation.operands[1]}), op_with("T*", {})};
  }
  return {};
}

Outcome<RedactedContent> redact_content(QPDF& pdf, const ContentOps& operations, QPDFObjectHandle resources,
                                        const Matrix& matrix, const RedactOptions& options,
                                        const RasterizeCallback& rasterize, std::uint32_t depth,
                                        RedactionStats& counters, LostMarkedContent* lost_marked_content) {
  return guarded([&]() -> Outcome<RedactedContent> {
    RedactedContent result;
    result.resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle& own = result.resources;

    ScanContext context{own, &pdf, {}};
    const ScanResult scan = scan_content(operations, context, matrix);
    std::vector<Replacement> replace(operations.size());
    const auto set_entry = [&](std::uint64_t index, ContentOps ops, bool hex = false) {
      if (index >= replace.size()) return;
      replace[index].ops = std::move(ops);
      replace[index].hex = hex;
    };
    const MarkedSpans spans(operations);
    std::vector<bool> span_lost(operations.size(), false);
    const auto lose = [&](std::uint64_t index) { spans.mark(index, span_lost); };
    const std::vector<EditRect>& boxes = options.boxes;

    // Text.
    for (const TextRun& run : scan.runs) {
      if (run.glyphs.empty() || !overlaps_any(run.bbox, boxes) || run.op_index >= operations.size()) continue;
      std::vector<bool> covered(run.glyphs.size(), false);
      std::uint64_t covered_count = 0;
      for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const Box& g = run.glyphs[i].bbox;
        if (options.glyph_by_centre) {
          const Box centre{(g[0] + g[2]) / 2, (g[1] + g[3]) / 2, (g[0] + g[2]) / 2, (g[1] + g[3]) / 2};
          covered[i] = inside_any(centre, boxes);
        } else {
          covered[i] = overlaps_any(g, boxes);
        }
        covered_count += covered[i] ? 1 : 0;
      }
      if (covered_count == 0) continue;
      const ContentOp& operation = operations[run.op_index];
      ContentOps entry = expand_quote_operators(operation);
      lose(run.op_index);
      if (!run.reliable) {
        counters.glyphs_removed += run.glyphs.size();
        counters.runs_removed_whole += 1;
        set_entry(run.op_index, std::move(entry));
        continue;
      }
      counters.glyphs_removed += covered_count;
      entry.push_back(op_with("TJ", {rebuild_run(operation, run, covered)}));
      set_entry(run.op_index, std::move(entry), run.font && run.font->code_bytes == 2);
    }

    // Images.
    if (options.remove_images) {
      for (const ImageDraw& image : scan.images) {
        if (!overlaps_any(image.bbox, boxes)) continue;
        lose(image.op_index);
        std::optional<QPDFObjGen> copy;
        if (!inside_any(image.bbox, boxes) && !image.is_inline && image.id) {
          copy = redact_image(pdf, *image.id, image.ctm, boxes, rasterize);
        }
        if (copy) {
          const std::string name = add_named_resource(pdf, own, "XObject", "NorvaRedacted", *copy);
          set_entry(image.op_index, {op_with("Do", {QPDFObjectHandle::newName("/" + name)})});
          counters.images_changed += 1;
        } else {
          set_entry(image.op_index, {});
          counters.images_removed += 1;
        }
      }
    }

    // Forms. One that lies over a box but cannot be looked into (content that
    // cannot be read, nested too deep) loses its draw: it is never left drawing
    // what may be under the box.
    for (const FormDraw& form : scan.forms) {
      QPDFObjectHandle object = pdf.getObject(form.id);
      if (!object.isStream()) continue;
      QPDFObjectHandle dictionary = object.getDict();
      const std::optional<Box> placed = placed_form_box(pdf, dictionary, form.matrix);
      if (placed && !overlaps_any(*placed, boxes)) continue;
      const auto drop_form = [&] {
        set_entry(form.op_index, {});
        counters.images_removed += 1;
        lose(form.op_index);
      };
      if (depth >= kMaxFormDepth) {
        drop_form();
        continue;
      }
      const std::optional<ContentOps> form_ops = stream_content_operations(pdf, form.id);
      if (!form_ops) {
        drop_form();
        continue;
      }
      QPDFObjectHandle form_resources = resources_of(pdf, dictionary, own);
      const RedactionStats before = counters;
      auto nested =
          redact_content(pdf, *form_ops, form_resources, form.matrix, options, rasterize, depth + 1, counters, nullptr);
      if (!nested) return nested.error();
      if (counters == before) continue;
      lose(form.op_index);
      RedactedContent& inner = nested.value();
      const std::string encoded = encode_operations(inner.operations, inner.hex_strings);
      QPDFObjectHandle copy = QPDFObjectHandle::newStream(&pdf);
      copy.replaceDict(dictionary_without_filters(dictionary));
      copy.getDict().replaceKey("/Resources", inner.resources);
      set_flate_stream_data(copy, encoded);
      const std::string name = add_named_resource(pdf, own, "XObject", "NorvaForm", copy.getObjGen());
      set_entry(form.op_index, {op_with("Do", {QPDFObjectHandle::newName("/" + name)})});
    }

    // Painted paths wholly inside a box.
    if (options.remove_paths) {
      for (const PathPaint& path : scan.paths) {
        if (path.clip_or_no_paint || !inside_any(path.bbox, boxes)) continue;
        counters.paths_removed += 1;
        for (std::uint64_t i = path.first_op_index; i <= path.op_index && i < replace.size(); ++i) {
          set_entry(i, {});
        }
      }
    }

    // Spans that lost content no longer spell it out.
    for (std::size_t i = 0; i < operations.size(); ++i) {
      if (!span_lost[i]) continue;
      if (auto scrubbed = scrub_marked_content(pdf, operations[i], own, lost_marked_content)) {
        set_entry(i, {std::move(*scrubbed)});
      }
    }

    // Assembly.
    result.operations.reserve(operations.size());
    result.hex_strings.reserve(operations.size());
    for (std::size_t i = 0; i < operations.size(); ++i) {
      if (!replace[i].ops) {
        result.operations.push_back(operations[i]);
        result.hex_strings.push_back(false);
        continue;
      }
      for (ContentOp& op : *replace[i].ops) {
        result.operations.push_back(std::move(op));
        result.hex_strings.push_back(replace[i].hex);
      }
    }
    return result;
  });
}

}  // namespace norvane::core
