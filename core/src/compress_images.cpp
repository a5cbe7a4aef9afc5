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
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "content_scanner.h"
#include "edits.h"
#include "images_decode.h"
#include "images_resample.h"
#include "ops_document.h"
#include "sample_jpeg.h"
#include "work_pool.h"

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

// What the measuring of image draws carries from form to form: how many form draws it
// may still measure, the forms being measured on the way down (a form reached again
// among them draws itself without end, and is not followed), and the forms' content
// read so far, kept while it stays small, so that a form drawn many times is read once.
struct PlacementWalk {
  std::size_t form_budget = kMaxFormMeasurements;
  std::vector<QPDFObjGen> drawing;
  std::map<QPDFObjGen, std::shared_ptr<const ContentOps>> read;
  std::size_t read_operations = 0;
};

// How many content operators of forms PlacementWalk keeps read at the most.
constexpr std::size_t kMaxKeptFormOperations = 1 << 20;

std::shared_ptr<const ContentOps> form_operations(QPDF& pdf, QPDFObjGen id, PlacementWalk& walk) {
  if (auto kept = walk.read.find(id); kept != walk.read.end()) return kept->second;
  auto operations = stream_content_operations(pdf, id);
  if (!operations) return nullptr;
  auto shared = std::make_shared<const ContentOps>(std::move(*operations));
  if (walk.read_operations + shared->size() <= kMaxKeptFormOperations) {
    walk.read_operations += shared->size();
    walk.read.emplace(id, shared);
  }
  return shared;
}

// Raises the map's entries by the image draws of the content (scanned from
// `start`), and of the forms it draws, recursively, down to kMaxFormDepth and
// within the budget of form draws.
void measure_image_placements(QPDF& pdf, const ContentOps& operations, QPDFObjectHandle resources, const Matrix& start,
                              int depth, ResolutionMap& resolutions, PlacementWalk& walk) {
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
    if (walk.form_budget == 0) return;
    if (std::find(walk.drawing.begin(), walk.drawing.end(), form.id) != walk.drawing.end()) continue;
    --walk.form_budget;
    QPDFObjectHandle object = pdf.getObject(form.id);
    if (!object.isStream()) continue;
    const std::shared_ptr<const ContentOps> inner = form_operations(pdf, form.id, walk);
    if (!inner) continue;
    const QPDFObjectHandle form_resources = resources_of(pdf, object.getDict(), resources);
    walk.drawing.push_back(form.id);
    measure_image_placements(pdf, *inner, form_resources, form.matrix, depth + 1, resolutions, walk);
    walk.drawing.pop_back();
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

}  // namespace

// What a kept compress holds (see KeptCompress).
namespace compress_work {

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
    std::lock_guard lock(mutex_);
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
    std::lock_guard lock(mutex_);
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
  std::mutex mutex_;  // images are put from the threads that encode them
  std::FILE* file_ = nullptr;
  bool refused_ = false;
};

// One image's replacement under one compress: its new size and JPEG (set aside in the
// spill, or held here when the spill cannot take it) and its new soft mask's samples.
struct NewImage {
  QPDFObjGen id;
  std::uint32_t width = 0, height = 0;
  bool downsampled = false;
  std::uint64_t before = 0;
  std::uint64_t jpeg_length = 0;
  std::optional<std::uint64_t> spilled_at;
  std::string jpeg;
  std::optional<std::vector<std::uint8_t>> mask_samples;
};

// Where one compress's replacements go, and how its JPEGs are kept.
struct PresetWork {
  CompressOptions options;
  std::shared_ptr<ImageSpill> spill;            // none: only the JPEGs' lengths are kept
  std::vector<std::optional<NewImage>> images;  // by the image's place in the work list
};

}  // namespace compress_work

namespace {

using compress_work::ImageSpill;
using compress_work::NewImage;
using compress_work::PresetWork;

std::uint64_t stored_length(QPDFObjectHandle stream) { return stream.getRawStreamData()->getSize(); }

// What one image gives the encoding threads, read from the document on the calling
// thread: its data (a JPEG still as stored) and its soft mask's, with no handle into
// the document.
struct ImageWork {
  QPDFObjGen id;
  double resolution = 0;
  std::uint64_t before = 0;  // the stored stream's length
  ReadImage image;
  bool has_mask = false;  // the SMask entry is a reference
  std::optional<ReadImage> mask;
};

// The image read for encoding, or none when compression leaves it as it is whatever
// the options. Only this reads the document.
std::optional<ImageWork> read_image_work(QPDF& pdf, QPDFObjGen id, double resolution,
                                         const std::set<QPDFObjGen>& masks) {
  if (masks.count(id)) return std::nullopt;
  QPDFObjectHandle image = pdf.getObject(id);
  if (!image.isStream()) return std::nullopt;
  QPDFObjectHandle dict = image.getDict();
  if (is_true(resolve_reference(pdf, dict.getKey("/ImageMask")))) return std::nullopt;
  // A colour-key mask names exact sample values, which JPEG noise would miss.
  if (resolve_reference(pdf, dict.getKey("/Mask")).isArray()) return std::nullopt;
  // A colour space JPEG cannot carry is turned away before any samples are read.
  if (!jpeg_colour_space(pdf, dict)) return std::nullopt;
  std::optional<ReadImage> read = read_image_xobject(pdf, image);
  if (!read || read->image.bits_per_component != 8 || (read->image.components != 1 && read->image.components != 3))
    return std::nullopt;
  ImageWork work{id, resolution, stored_length(image), std::move(*read), false, std::nullopt};
  work.image.image.color_space = QPDFObjectHandle();
  QPDFObjectHandle reference = dict.getKey("/SMask");
  if (reference.isIndirect()) {
    work.has_mask = true;
    QPDFObjectHandle mask = pdf.getObject(reference.getObjGen());
    if (mask.isStream()) work.mask = read_image_xobject(pdf, mask);
    if (work.mask) work.mask->image.color_space = QPDFObjectHandle();
  }
  return work;
}

// Decodes the image once and makes its replacement under each compress, where that
// pays. Touches no document: runs on any thread.
void encode_image_work(ImageWork work, std::size_t index, std::vector<PresetWork>& presets) {
  const auto decoded = finish_image_decode(std::move(work.image));
  if (!decoded || decoded->bits_per_component != 8 || (decoded->components != 1 && decoded->components != 3)) return;
  std::optional<DecodedImage> mask;
  bool mask_decoded = false;
  const std::size_t size = std::size_t{decoded->width} * decoded->height * decoded->components;
  const std::span<const std::uint8_t> pixels(decoded->data.data(), size);

  for (PresetWork& preset : presets) {
    const CompressOptions& options = preset.options;
    const double scale = work.resolution > kTolerance * options.max_ppi ? options.max_ppi / work.resolution : 1.0;
    const bool downsample = scale < 1;
    const std::uint32_t width = downsample ? scaled_size(decoded->width, scale) : decoded->width;
    const std::uint32_t height = downsample ? scaled_size(decoded->height, scale) : decoded->height;

    std::span<const std::uint8_t> samples = pixels;
    std::vector<std::uint8_t> resized;
    if (downsample) {
      resized = resize_pixels(samples, decoded->width, decoded->height, decoded->components, width, height);
      if (resized.empty()) continue;
      samples = resized;
    }
    // The mask first: one that does not fit keeps the image, and then nothing is encoded.
    std::optional<std::vector<std::uint8_t>> mask_samples;
    if (downsample && work.has_mask) {
      if (!mask_decoded && work.mask) mask = finish_image_decode(std::move(*work.mask));
      mask_decoded = true;
      if (!mask || mask->width != decoded->width || mask->height != decoded->height || mask->components != 1 ||
          mask->bits_per_component != 8)
        continue;
      auto resized_mask = resize_pixels(mask->data, mask->width, mask->height, 1, width, height);
      if (resized_mask.empty()) continue;
      mask_samples = std::move(resized_mask);
    }
    auto jpeg = jpeg_encode(samples, width, height, static_cast<int>(decoded->components), options.quality);
    if (!jpeg) continue;
    if (jpeg->size() >= work.before && !mask_samples) continue;

    NewImage made{
        work.id, width, height, downsample, work.before, jpeg->size(), std::nullopt, {}, std::move(mask_samples)};
    if (preset.spill) {
      made.spilled_at = preset.spill->put(*jpeg);
      if (!made.spilled_at) made.jpeg = std::move(*jpeg);
    }
    preset.images[index] = std::move(made);
  }
}

// Puts the replacement in the image's place in the document (its JPEG as a stand-in of
// its length when `spill` is none), and counts it.
void apply_new_image(QPDF& pdf, const NewImage& made, const std::shared_ptr<ImageSpill>& spill, CompressStats& stats) {
  QPDFObjectHandle image = pdf.getObject(made.id);
  if (!image.isStream()) return;
  QPDFObjectHandle dict = image.getDict();
  std::optional<QPDFObjectHandle> mask_stream;
  if (made.mask_samples) {
    QPDFObjectHandle mask = pdf.getObject(dict.getKey("/SMask").getObjGen());
    QPDFObjectHandle mask_dict = dictionary_without_filters(mask.getDict());
    mask_dict.replaceKey("/Width", QPDFObjectHandle::newInteger(made.width));
    mask_dict.replaceKey("/Height", QPDFObjectHandle::newInteger(made.height));
    // Left unfiltered: the writer compresses it with Flate.
    mask_stream = QPDFObjectHandle::newStream(
        &pdf, std::string(reinterpret_cast<const char*>(made.mask_samples->data()), made.mask_samples->size()));
    mask_stream->replaceDict(mask_dict);
  }
  QPDFObjectHandle new_dict = dictionary_without_filters(dict);
  new_dict.replaceKey("/Width", QPDFObjectHandle::newInteger(made.width));
  new_dict.replaceKey("/Height", QPDFObjectHandle::newInteger(made.height));
  new_dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  if (mask_stream) new_dict.replaceKey("/SMask", *mask_stream);
  // The stream object itself gets the new dictionary and data, so every
  // reference to the image names the JPEG.
  image.replaceDict(new_dict);
  const QPDFObjectHandle dct = QPDFObjectHandle::newName("/DCTDecode");
  if (!spill) {
    image.replaceStreamData(same_length_stand_in(made.jpeg_length), dct, QPDFObjectHandle::newNull());
  } else if (made.spilled_at) {
    image.replaceStreamData(
        [spill, at = *made.spilled_at, length = made.jpeg_length](Pipeline* p) { spill->copy(at, length, p); }, dct,
        QPDFObjectHandle::newNull());
  } else {
    image.replaceStreamData(made.jpeg, dct, QPDFObjectHandle::newNull());
  }
  image.setFilterOnWrite(false);

  if (made.downsampled)
    ++stats.images_downsampled;
  else
    ++stats.images_recompressed;
  stats.image_bytes_before += made.before;
  stats.image_bytes_after += made.jpeg_length;
}

bool options_valid(const CompressOptions& options) {
  return options.max_ppi >= 36 && options.quality != 0 && options.quality <= 100;
}

// The highest resolution every image XObject is drawn at, over all pages.
ResolutionMap image_resolutions(QPDF& pdf) {
  ResolutionMap resolutions;
  PlacementWalk walk;
  std::vector<QPDFObjectHandle> pages;
  try {
    pages = pdf.getAllPages();
  } catch (...) {}
  for (QPDFObjectHandle page : pages) {
    try {
      const QPDFObjGen id = page.getObjGen();
      auto operations = page_content_operations(pdf, id);
      if (!operations) continue;
      walk.drawing.clear();
      measure_image_placements(pdf, operations.value(), page_resources(pdf, id), Matrix{}, 0, resolutions, walk);
    } catch (...) {
      // A page that cannot be read contributes nothing.
    }
  }
  return resolutions;
}

// Reads every image of the document once and makes its replacements under each
// compress of `presets`: the calling thread reads, a few others decode, resize and
// encode. Answers the ids of the images in the order of the presets' lists.
std::vector<QPDFObjGen> encode_images(QPDF& pdf, std::vector<PresetWork>& presets) {
  const ResolutionMap resolutions = image_resolutions(pdf);
  const std::set<QPDFObjGen> masks = mask_set(pdf);
  std::vector<QPDFObjGen> ids;
  ids.reserve(resolutions.size());
  for (const auto& entry : resolutions) ids.push_back(entry.first);
  for (PresetWork& preset : presets) preset.images.resize(ids.size());
  const std::size_t threads = image_work_threads();
  // Each task writes only its own index of the lists, which are not resized meanwhile.
  WorkPool pool(threads, threads);
  std::size_t index = 0;
  for (const auto& [id, resolution] : resolutions) {
    std::optional<ImageWork> work;
    try {
      work = read_image_work(pdf, id, resolution, masks);
    } catch (...) {
      // Whatever cannot be read stays as it was.
    }
    if (work)
      pool.submit([work = std::make_shared<ImageWork>(std::move(*work)), index, &presets] {
        encode_image_work(std::move(*work), index, presets);
      });
    ++index;
  }
  pool.wait();
  return ids;
}

// Puts one compress's replacements into the document, in the order of the images' ids.
CompressStats apply_preset(QPDF& pdf, const PresetWork& preset, bool stand_ins) {
  CompressStats stats;
  for (const std::optional<NewImage>& made : preset.images) {
    if (!made) continue;
    try {
      apply_new_image(pdf, *made, stand_ins ? nullptr : preset.spill, stats);
    } catch (...) {
      // Whatever cannot be converted stays as it was.
    }
  }
  return stats;
}

}  // namespace

Outcome<CompressStats> compress_images(QPDF& pdf, const CompressOptions& options) {
  if (!options_valid(options))
    return core_error("options", "Choose a resolution of at least 36 ppi and a quality from 1 to 100.");
  std::vector<PresetWork> presets(1);
  presets[0].options = options;
  if (!options.sizes_only) presets[0].spill = std::make_shared<ImageSpill>();
  encode_images(pdf, presets);
  // Unreachable objects (old soft masks among them) are left out, and streams
  // without a filter are Flate-compressed, when the document is written.
  return apply_preset(pdf, presets[0], options.sizes_only);
}

class KeptCompress {
 public:
  std::uint64_t source_size = 0;
  compress_work::PresetWork preset;
};

Outcome<std::vector<MeasuredCompress>> measure_compress_presets(
    std::span<const std::uint8_t> pdf_bytes, std::span<const CompressOptions> options,
    const std::function<void(std::size_t, const MeasuredCompress&)>& measured, bool keep) {
  try {
    for (const CompressOptions& o : options)
      if (!options_valid(o))
        return core_error("options", "Choose a resolution of at least 36 ppi and a quality from 1 to 100.");
    std::vector<PresetWork> presets(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
      presets[i].options = options[i];
      if (keep) presets[i].spill = std::make_shared<ImageSpill>();
    }
    {
      auto read = open_borrowed(pdf_bytes, std::nullopt);
      if (!read) return read.error();
      encode_images(*read.value().pdf, presets);
    }
    std::vector<MeasuredCompress> sizes;
    for (std::size_t i = 0; i < presets.size(); ++i) {
      // Each compress is written from the bytes as they were, as its own batch would.
      auto document = open_borrowed(pdf_bytes, std::nullopt);
      if (!document) return document.error();
      apply_preset(*document.value().pdf, presets[i], true);
      CountingOutput out;
      auto size = save_document_to(document.value(), out);
      if (!size) return size.error();
      MeasuredCompress answer{size.value(), nullptr};
      if (keep)
        answer.kept = std::make_shared<const KeptCompress>(KeptCompress{pdf_bytes.size(), std::move(presets[i])});
      if (measured) measured(i, answer);
      sizes.push_back(std::move(answer));
    }
    return sizes;
  } catch (...) {
    return map_current_exception();
  }
}

Outcome<std::uint64_t> write_kept_compress(std::span<const std::uint8_t> pdf_bytes, const KeptCompress& kept,
                                           OutputBytes& out) {
  try {
    const Outcome<std::uint64_t> changed =
        core_error("kept", "The document isn’t the one whose compressed copy was measured.");
    if (pdf_bytes.size() != kept.source_size || !kept.preset.spill) return changed;
    auto document = open_borrowed(pdf_bytes, std::nullopt);
    if (!document) return document.error();
    QPDF& pdf = *document.value().pdf;
    // Every image replaced must still be there as it was measured.
    for (const std::optional<NewImage>& made : kept.preset.images) {
      if (!made) continue;
      QPDFObjectHandle image = pdf.getObject(made->id);
      if (!image.isStream() || stored_length(image) != made->before) return changed;
    }
    apply_preset(pdf, kept.preset, false);
    return save_document_to(document.value(), out);
  } catch (...) {
    return map_current_exception();
  }
}

}  // namespace norvane::core
