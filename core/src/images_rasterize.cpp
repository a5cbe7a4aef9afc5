/*
 * Carries an image out of a qpdf document into a small PDF of its own and has the host render it.
 * The recursive copy walks the image's object tree, with a CopyMap shared by all its calls so that
 * repeated and circular references end at the same new object. The builder wraps the copy in a
 * one-page file, and the callback's answer is accepted only when its size fits the image.
 * Exceptions from building or from the callback become an empty result.
 */
#include "images_rasterize.h"

#include <qpdf/Buffer.hh>

#include <cmath>
#include <string>

namespace norvane::core {
namespace {

// A value that is not a reference (a stream's contents are copied by the caller).
pdf::Object copy_direct(QPDF& source, pdf::Document& target, QPDFObjectHandle object, CopyMap& copies, int depth) {
  // Direct containers can nest without passing a reference, so the depth is checked here as well
  // as in copy_object_tree.
  if (depth > kMaxCopyDepth) return pdf::Null{};
  switch (object.getTypeCode()) {
    case ::ot_boolean: return object.getBoolValue();
    case ::ot_integer: return std::int64_t{object.getIntValue()};
    case ::ot_real: return pdf::real(static_cast<float>(object.getNumericValue()));
    // qpdf names carry their leading slash, while the target's names and keys are given without
    // it, so the first character is dropped here and for dictionary keys.
    case ::ot_name: return pdf::name(object.getName().substr(1));
    case ::ot_string: return object.getStringValue();
    case ::ot_array: {
      pdf::Array array;
      for (const auto& element : object.getArrayAsVector())
        array.push_back(copy_object_tree(source, target, element, copies, depth + 1));
      return array;
    }
    // The depth goes on unchanged because copy_dictionary_entries adds the level itself; the array
    // case adds it in its own loop.
    case ::ot_dictionary: return copy_dictionary_entries(source, target, object, copies, depth);
    default: return pdf::Null{};
  }
}

}  // namespace

pdf::Dict copy_dictionary_entries(QPDF& source, pdf::Document& target, QPDFObjectHandle dictionary, CopyMap& copies,
                                  int depth) {
  pdf::Dict copy;
  for (const auto& [key, value] : dictionary.ditems()) {
    // A copy never pulls in a page tree.
    if (key == "/Parent") continue;
    copy.set(key.substr(1), copy_object_tree(source, target, value, copies, depth + 1));
  }
  return copy;
}

pdf::Object copy_object_tree(QPDF& source, pdf::Document& target, QPDFObjectHandle object, CopyMap& copies, int depth) {
  if (depth > kMaxCopyDepth) return pdf::Null{};
  if (!object.isIndirect()) return copy_direct(source, target, object, copies, depth);

  const QPDFObjGen id = object.getObjGen();
  if (auto found = copies.find(id); found != copies.end()) return found->second;
  // The number is reserved and recorded before the contents are copied. An object that leads back
  // to itself then finds its entry in `copies` and gets the reference; recorded afterwards, it
  // would be copied again at each turn until the depth limit.
  const pdf::Ref ref = target.reserve();
  copies.emplace(id, ref);
  QPDFObjectHandle value = source.getObject(id);
  // The reserved number is already in use by whoever refers to it, so it is filled with null and
  // not abandoned.
  if (depth + 1 > kMaxCopyDepth || value.isNull()) {
    target.put(ref, pdf::Object{});
  } else if (value.isStream()) {
    // The stored bytes are copied as they are, still under the stream's filters;
    // the length is that of the bytes.
    pdf::Dict dict;
    for (const auto& [key, entry] : value.getDict().ditems()) {
      if (key == "/Parent" || key == "/Length") continue;
      // The stream's dictionary lies one level below the reference and its entries one further,
      // the same count an ordinary dictionary gets through copy_direct.
      dict.set(key.substr(1), copy_object_tree(source, target, entry, copies, depth + 2));
    }
    auto raw = value.getRawStreamData();
    std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    target.put(ref, pdf::make_stream(std::move(dict), std::move(data)));
  } else {
    target.put(ref, copy_direct(source, target, value, copies, depth + 1));
  }
  return ref;
}

std::optional<SingleImagePdf> build_single_image_pdf(QPDF& pdf, QPDFObjGen image) {
  try {
    QPDFObjectHandle stream = pdf.getObject(image);
    if (!stream.isStream()) return std::nullopt;
    QPDFObjectHandle dict = stream.getDict();
    const auto width = dict_integer(pdf, dict, "/Width");
    const auto height = dict_integer(pdf, dict, "/Height");
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    constexpr auto kMax = static_cast<std::int64_t>(kMaxRasterizedPixels);
    // Each side is held to the cap before multiplying, so the product is at most 10^8 × 10^8 =
    // 10^16 and fits in 64 signed bits.
    if (*width > kMax || *height > kMax || *width * *height > kMax) return std::nullopt;
    const auto w = static_cast<std::uint32_t>(*width), h = static_cast<std::uint32_t>(*height);

    pdf::Document doc("1.7");
    CopyMap copies;
    // The image is copied before anything else is added to the document, which makes it the first
    // object. A stream is always indirect, so the copy comes back as a reference.
    const pdf::Object copy = copy_object_tree(pdf, doc, stream, copies, 0);
    const pdf::Ref* image_ref = copy.as<pdf::Ref>();
    if (!image_ref) return std::nullopt;

    const std::string ws = std::to_string(w), hs = std::to_string(h);
    // An image fills the unit square, and the matrix scales it to one point per pixel: 640 × 480
    // gives "q 640 0 0 480 0 0 cm /Im0 Do Q", matching the MediaBox.
    const pdf::Ref contents = doc.add(pdf::make_stream(pdf::Dict{}, "q " + ws + " 0 0 " + hs + " 0 0 cm /Im0 Do Q"));
    // Page and page tree refer to each other, so the tree's number is reserved first and its
    // contents are put in once the page has one.
    const pdf::Ref pages = doc.reserve();
    const pdf::Ref page = doc.add(pdf::Dict{
        {"Type", pdf::name("Page")},
        {"Parent", pages},
        {"MediaBox", pdf::Array{0, 0, w, h}},
        {"Contents", contents},
        {"Resources", pdf::Dict{{"XObject", pdf::Dict{{"Im0", *image_ref}}}}},
    });
    doc.put(pages, pdf::Dict{{"Type", pdf::name("Pages")}, {"Kids", pdf::Array{page}}, {"Count", 1}});
    const pdf::Ref catalog = doc.add(pdf::Dict{{"Type", pdf::name("Catalog")}, {"Pages", pages}});
    doc.trailer().set("Root", catalog);

    const std::string file = pdf::save(doc, pdf::XrefForm::Table);
    return SingleImagePdf{std::vector<std::uint8_t>(file.begin(), file.end()), w, h};
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<DecodedImage> rasterize_via_callback(QPDF& pdf, QPDFObjGen image, const RasterizeCallback& rasterize) {
  if (!rasterize) return std::nullopt;
  auto page = build_single_image_pdf(pdf, image);
  if (!page) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> pixels;
  try {
    pixels = rasterize(page->bytes, page->width, page->height);
  } catch (...) {
    return std::nullopt;
  }
  // The host's buffer must match exactly, with no row padding or alpha: 640 × 480 needs 921,600
  // bytes.
  if (!pixels || pixels->size() != std::uint64_t{page->width} * page->height * 3) return std::nullopt;
  DecodedImage decoded;
  decoded.color_space = QPDFObjectHandle::newName("/DeviceRGB");
  decoded.data = std::move(*pixels);
  decoded.width = page->width;
  decoded.height = page->height;
  decoded.components = 3;
  decoded.bits_per_component = 8;
  return decoded;
}

}  // namespace norvane::core
