// Image compression: every image XObject is measured at the highest resolution
// it is shown at on any page (forms included), then downsampled to the largest
// resolution asked for and re-encoded as JPEG at the asked quality, in place,
// under its own object id.
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "content_scanner.h"
#include "edits.h"
#include "images_decode.h"
#include "images_resample.h"
#include "sample_jpeg.h"

namespace norvane::core {
namespace {

// Image XObject → the highest resolution (pixels per inch) it is drawn at.
using ResolutionMap = std::map<QPDFObjGen, double>;

// A draw smaller than this along either axis (in points) is not measured.
constexpr double kMinShownSize = 0.01;
// An image shown up to this factor above the limit keeps its size.
constexpr double kTolerance = 1.05;
// How many form draws one compress may measure: forms that each draw the next many
// times would otherwise take time exponential in the nesting depth.
constexpr std::size_t kMaxFormMeasurements = 100000;

std::uint32_t scaled_size(std::uint32_t size, double scale) {
  const double scaled = std::round(static_cast<double>(size) * scale);
  if (!(scaled > 1)) return 1;
  if (scaled >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(scaled);
}

// Raises the map's entries by the image draws of the content (scanned from
// `start`), and of the forms it draws, recursively, down to kMaxFormDepth and
// within the budget of form draws.
void measure_image_placements(QPDF& pdf, const ContentOps& operations, QPDFObjectHandle resources, const Matrix& start,
                              int depth, ResolutionMap& resolutions, std::size_t& form_budget) {
  ScanContext context{resources, &pdf, {}};
  const ScanResult scan = scan_content(operations, context, start);
  for (const ImageDraw& draw : scan.images) {
    if (draw.is_inline || !draw.id) continue;
    QPDFObjectHandle image = pdf.getObject(*draw.id);
    if (!image.isStream()) continue;
    QPDFObjectHandle dict = image.getDict();
    const double width = static_cast<double>(dict_integer(pdf, dict, "/Width").value_or(0));
    const double height = static_cast<double>(dict_integer(pdf, dict, "/Height").value_or(0));
    const double shown_width = std::hypot(draw.ctm.a, draw.ctm.b);
    const double shown_height = std::hypot(draw.ctm.c, draw.ctm.d);
    // Also false for NaN.
    if (!(shown_width >= kMinShownSize && shown_height >= kMinShownSize)) continue;
    double resolution = 0;
    for (const double side : {width * 72 / shown_width, height * 72 / shown_height})
      if (!std::isnan(side)) resolution = std::max(resolution, side);
    double& entry = resolutions[*draw.id];
    entry = std::max(entry, resolution);
  }
  if (depth >= kMaxFormDepth) return;
  for (const FormDraw& form : scan.forms) {
    if (form_budget == 0) return;
    --form_budget;
    QPDFObjectHandle object = pdf.getObject(form.id);
    if (!object.isStream()) continue;
    const auto form_operations = stream_content_operations(pdf, form.id);
    if (!form_operations) continue;
    const QPDFObjectHandle form_resources = resources_of(pdf, object.getDict(), resources);
    measure_image_placements(pdf, *form_operations, form_resources, form.matrix, depth + 1, resolutions, form_budget);
  }
}

// The ids that streams of the document name as their SMask or Mask.
std::set<QPDFObjGen> mask_set(QPDF& pdf) {
  std::set<QPDFObjGen> masks;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (!object.isStream()) continue;
    QPDFObjectHandle dict = object.getDict();
    for (const char* key : {"/SMask", "/Mask"}) {
      QPDFObjectHandle value = dict.getKey(key);
      if (value.isIndirect()) masks.insert(value.getObjGen());
    }
  }
  return masks;
}

bool jpeg_colour_space(QPDF& pdf, QPDFObjectHandle dict) {
  QPDFObjectHandle space = resolve_reference(pdf, dict.getKey("/ColorSpace"));
  if (space.isName()) {
    const std::string name = space.getName();
    return name == "/DeviceGray" || name == "/DeviceRGB" || name == "/CalGray" || name == "/CalRGB";
  }
  if (space.isArray() && space.getArrayNItems() >= 1) {
    QPDFObjectHandle family = space.getArrayItem(0);
    if (!family.isName()) return false;
    const std::string name = family.getName();
    return name == "/CalGray" || name == "/CalRGB" || name == "/ICCBased";
  }
  return false;
}

// Stream data of `length` zero bytes, made as the writer asks for it: what a file
// written only to be measured holds in place of an encoded image.
std::function<void(Pipeline*)> same_length_stand_in(std::size_t length) {
  return [length](Pipeline* pipeline) {
    static const std::array<unsigned char, 65536> zeros{};
    for (std::size_t left = length; left > 0;) {
      const std::size_t n = std::min(left, zeros.size());
      pipeline->write(zeros.data(), n);
      left -= n;
    }
    pipeline->finish();
  };
}

// The new images of one compress, kept in an unnamed temporary file until the document
// is written rather than in memory, where they would add up to a good part of the
// written file while it is being written. Gone when the last stream reading it is.
class ImageSpill {
 public:
  ImageSpill() = default;
  ~ImageSpill() {
    if (file_) std::fclose(file_);
  }
  ImageSpill(const ImageSpill&) = delete;
  ImageSpill& operator=(const ImageSpill&) = delete;

  // Where the bytes were put, or nothing when the file cannot take them (the image is
  // then kept in memory). The file is made with the first image.
  std::optional<std::uint64_t> put(const std::string& bytes) {
    if (!file_ && !refused_) file_ = std::tmpfile();
    if (!file_ || refused_ || std::fseek(file_, 0, SEEK_END) != 0) return std::nullopt;
    const long at = std::ftell(file_);
    if (at < 0 || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
      // A full disk: what it took before stays readable, nothing more is put there.
      std::clearerr(file_);
      refused_ = true;
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(at);
  }

  void copy(std::uint64_t at, std::size_t length, Pipeline* pipeline) {
    std::array<unsigned char, 65536> chunk;
    if (!file_ || std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0)
      throw std::runtime_error("An image set aside while compressing couldn’t be read back.");
    for (std::size_t left = length; left > 0;) {
      const std::size_t n = std::fread(chunk.data(), 1, std::min(left, chunk.size()), file_);
      if (n == 0) throw std::runtime_error("An image set aside while compressing couldn’t be read back.");
      pipeline->write(chunk.data(), n);
      left -= n;
    }
    pipeline->finish();
  }

 private:
  std::FILE* file_ = nullptr;
  bool refused_ = false;
};

std::uint64_t stored_length(QPDFObjectHandle stream) { return stream.getRawStreamData()->getSize(); }

// The new soft mask of a downsampled image: none when the image has none; an
// error (the image stays) when its mask does not fit the image.
struct MaskResult {
  bool fits = true;
  std::optional<QPDFObjectHandle> stream;
};

MaskResult resized_soft_mask(QPDF& pdf, QPDFObjectHandle dict, const DecodedImage& image, std::uint32_t width,
                             std::uint32_t height) {
  QPDFObjectHandle reference = dict.getKey("/SMask");
  if (!reference.isIndirect()) return {};
  QPDFObjectHandle mask = pdf.getObject(reference.getObjGen());
  if (!mask.isStream()) return {false, std::nullopt};
  const auto decoded = decode_image_xobject(pdf, mask);
  if (!decoded || decoded->width != image.width || decoded->height != image.height || decoded->components != 1 ||
      decoded->bits_per_component != 8)
    return {false, std::nullopt};
  const auto samples = resize_pixels(decoded->data, decoded->width, decoded->height, 1, width, height);
  if (samples.empty()) return {false, std::nullopt};
  QPDFObjectHandle mask_dict = dictionary_without_filters(mask.getDict());
  mask_dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  mask_dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  // Left unfiltered: the writer compresses it with Flate.
  QPDFObjectHandle stream =
      QPDFObjectHandle::newStream(&pdf, std::string(reinterpret_cast<const char*>(samples.data()), samples.size()));
  stream.replaceDict(mask_dict);
  return {true, stream};
}

// Downsamples and re-encodes one image when that pays, and counts it.
void compress_one(QPDF& pdf, QPDFObjGen id, double resolution, const CompressOptions& options,
                  const std::set<QPDFObjGen>& masks, const std::shared_ptr<ImageSpill>& spill, CompressStats& stats) {
  if (masks.count(id)) return;
  QPDFObjectHandle image = pdf.getObject(id);
  if (!image.isStream()) return;
  QPDFObjectHandle dict = image.getDict();
  if (is_true(resolve_reference(pdf, dict.getKey("/ImageMask")))) return;
  // A colour-key mask names exact sample values, which JPEG noise would miss.
  if (resolve_reference(pdf, dict.getKey("/Mask")).isArray()) return;

  // A colour space JPEG cannot carry is turned away before any samples are decoded.
  if (!jpeg_colour_space(pdf, dict)) return;

  const auto decoded = decode_image_xobject(pdf, image);
  if (!decoded || decoded->bits_per_component != 8 || (decoded->components != 1 && decoded->components != 3)) return;

  const double scale = resolution > kTolerance * options.max_ppi ? options.max_ppi / resolution : 1.0;
  const bool downsample = scale < 1;
  const std::uint32_t width = downsample ? scaled_size(decoded->width, scale) : decoded->width;
  const std::uint32_t height = downsample ? scaled_size(decoded->height, scale) : decoded->height;

  const std::size_t size = std::size_t{decoded->width} * decoded->height * decoded->components;
  std::span<const std::uint8_t> samples(decoded->data.data(), size);
  std::vector<std::uint8_t> resized;
  if (downsample) {
    resized = resize_pixels(samples, decoded->width, decoded->height, decoded->components, width, height);
    if (resized.empty()) return;
    samples = resized;
  }
  // The mask first: one that does not fit keeps the image, and then nothing is encoded.
  MaskResult mask;
  if (downsample) {
    mask = resized_soft_mask(pdf, dict, *decoded, width, height);
    if (!mask.fits) return;
  }
  const auto jpeg = jpeg_encode(samples, width, height, static_cast<int>(decoded->components), options.quality);
  if (!jpeg) return;
  const std::uint64_t before = stored_length(image);
  if (jpeg->size() >= before && !mask.stream) return;

  QPDFObjectHandle new_dict = dictionary_without_filters(dict);
  new_dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  new_dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  new_dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  if (mask.stream) new_dict.replaceKey("/SMask", *mask.stream);
  // The stream object itself gets the new dictionary and data, so every
  // reference to the image names the JPEG.
  image.replaceDict(new_dict);
  const QPDFObjectHandle dct = QPDFObjectHandle::newName("/DCTDecode");
  if (options.sizes_only) {
    image.replaceStreamData(same_length_stand_in(jpeg->size()), dct, QPDFObjectHandle::newNull());
  } else if (const std::optional<std::uint64_t> at = spill->put(*jpeg)) {
    image.replaceStreamData([spill, at = *at, length = jpeg->size()](Pipeline* p) { spill->copy(at, length, p); }, dct,
                            QPDFObjectHandle::newNull());
  } else {
    image.replaceStreamData(*jpeg, dct, QPDFObjectHandle::newNull());
  }
  image.setFilterOnWrite(false);

  if (downsample)
    ++stats.images_downsampled;
  else
    ++stats.images_recompressed;
  stats.image_bytes_before += before;
  stats.image_bytes_after += jpeg->size();
}

}  // namespace

Outcome<CompressStats> compress_images(QPDF& pdf, const CompressOptions& options) {
  if (!(options.max_ppi >= 36) || options.quality == 0 || options.quality > 100)
    return core_error("options", "Choose a resolution of at least 36 ppi and a quality from 1 to 100.");

  ResolutionMap resolutions;
  std::size_t form_budget = kMaxFormMeasurements;
  std::vector<QPDFObjectHandle> pages;
  try {
    pages = pdf.getAllPages();
  } catch (...) {}
  for (QPDFObjectHandle page : pages) {
    try {
      const QPDFObjGen id = page.getObjGen();
      auto operations = page_content_operations(pdf, id);
      if (!operations) continue;
      measure_image_placements(pdf, operations.value(), page_resources(pdf, id), Matrix{}, 0, resolutions, form_budget);
    } catch (...) {
      // A page that cannot be read contributes nothing.
    }
  }

  CompressStats stats;
  const std::set<QPDFObjGen> masks = mask_set(pdf);
  const auto spill = std::make_shared<ImageSpill>();
  for (const auto& [id, resolution] : resolutions) {
    try {
      compress_one(pdf, id, resolution, options, masks, spill, stats);
    } catch (...) {
      // Whatever cannot be read or converted stays as it was.
    }
  }
  // Unreachable objects (old soft masks among them) are left out, and streams
  // without a filter are Flate-compressed, when the document is written.
  return stats;
}

}  // namespace norvane::core
