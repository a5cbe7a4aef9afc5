// Image redaction: a partly covered image XObject is replaced, for the one
// placement that a box covers, by a copy whose covered pixels are blanked. Its
// soft mask or stencil mask is blanked in its own pixel grid and copied too, so
// the shape of what was covered does not stay behind in the mask. Whatever
// cannot be blanked pixel by pixel answers none, and the caller removes the
// placement.
#include <cmath>

#include "images_decode.h"
#include "images_rasterize.h"
#include "images_xobjects.h"
#include "redact.h"

namespace norvane::core {

namespace {

// A box in the image's unit square: u across, v up.
struct UnitBox {
  double u0, u1, v0, v1;
};

// A pixel rectangle (ends exclusive) with a margin of one pixel, in a grid of
// width × height whose first row is the image's top.
struct PixelRect {
  std::uint32_t x0, y0, x1, y1;
};

std::uint32_t clamp_to(double value, std::uint32_t limit) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= static_cast<double>(limit)) return limit;
  return static_cast<std::uint32_t>(value);
}

PixelRect pixel_rect(const UnitBox& b, std::uint32_t width, std::uint32_t height) {
  return PixelRect{clamp_to(std::floor(b.u0 * width) - 1, width), clamp_to(std::floor((1 - b.v1) * height) - 1, height),
                   clamp_to(std::ceil(b.u1 * width) + 1, width), clamp_to(std::ceil((1 - b.v0) * height) + 1, height)};
}

std::uint64_t blank(DecodedImage& image, const std::vector<UnitBox>& boxes) {
  std::uint64_t blanked = 0;
  for (const UnitBox& b : boxes) {
    const PixelRect r = pixel_rect(b, image.width, image.height);
    blanked += fill_image_rect(image, r.x0, r.y0, r.x1, r.y1);
  }
  return blanked;
}

// The boxes mapped into the image's unit square through the inverse of the
// placement; none when the placement has no inverse.
std::optional<std::vector<UnitBox>> unit_boxes(const Matrix& m, const std::vector<EditRect>& boxes) {
  const double det = m.a * m.d - m.b * m.c;
  if (!(std::fabs(det) >= 1e-12)) return std::nullopt;
  std::vector<UnitBox> out;
  for (const EditRect& box : boxes) {
    UnitBox unit{INFINITY, -INFINITY, INFINITY, -INFINITY};
    const double corners[4][2] = {
        {box.left, box.bottom}, {box.right, box.bottom}, {box.right, box.top}, {box.left, box.top}};
    for (const auto& p : corners) {
      const double u = (m.d * (p[0] - m.e) - m.c * (p[1] - m.f)) / det;
      const double v = (m.a * (p[1] - m.f) - m.b * (p[0] - m.e)) / det;
      unit.u0 = std::fmin(unit.u0, u);
      unit.u1 = std::fmax(unit.u1, u);
      unit.v0 = std::fmin(unit.v0, v);
      unit.v1 = std::fmax(unit.v1, v);
    }
    out.push_back(unit);
  }
  return out;
}

// A stencil mask that only the host could render: its pixels thresholded back
// to one bit (dark is painted), the covered pixels left unpainted, so it stays
// a mask and never turns into an opaque picture.
std::optional<DecodedImage> rethreshold_mask(const DecodedImage& rgb, const std::vector<UnitBox>& boxes,
                                             std::uint64_t& covered) {
  DecodedImage mask;
  mask.color_space = QPDFObjectHandle::newNull();
  mask.width = rgb.width;
  mask.height = rgb.height;
  mask.components = 1;
  mask.bits_per_component = 1;
  const auto stride = mask.row_stride();
  const auto size = mask.byte_size();
  if (!stride || !size) return std::nullopt;
  mask.data.assign(*size, 0);
  for (std::uint64_t y = 0; y < mask.height; ++y) {
    for (std::uint64_t x = 0; x < mask.width; ++x) {
      const std::uint8_t* p = rgb.data.data() + (y * mask.width + x) * 3;
      const unsigned luma = (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
      if (luma >= 128) mask.data[y * *stride + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  covered = 0;
  for (const UnitBox& b : boxes) {
    const PixelRect r = pixel_rect(b, mask.width, mask.height);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
    covered += std::uint64_t{r.x1 - r.x0} * (r.y1 - r.y0);
    for (std::uint64_t y = r.y0; y < r.y1; ++y) {
      for (std::uint64_t x = r.x0; x < r.x1; ++x) {
        mask.data[y * *stride + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
  }
  return mask;
}

}  // namespace

std::optional<QPDFObjGen> redact_image(QPDF& pdf, QPDFObjGen id, const Matrix& placement,
                                       const std::vector<EditRect>& boxes, const RasterizeCallback& rasterize) {
  try {
    QPDFObjectHandle stream = pdf.getObject(id);
    if (!stream.isStream()) return std::nullopt;
    QPDFObjectHandle old_dict = stream.getDict();
    const auto units = unit_boxes(placement, boxes);

    std::optional<DecodedImage> image = decode_image_xobject(pdf, stream);
    bool rasterized = false;
    if (!image) {
      if (!rasterize) return std::nullopt;
      image = rasterize_via_callback(pdf, id, rasterize);
      if (!image) return std::nullopt;
      rasterized = true;
    }
    if (!units) return std::nullopt;

    QPDFObjectHandle dictionary = old_dict.shallowCopy();
    if (rasterized && is_true(resolve_reference(pdf, old_dict.getKey("/ImageMask")))) {
      std::uint64_t covered = 0;
      auto mask = rethreshold_mask(*image, *units, covered);
      if (!mask || covered == 0) return std::nullopt;
      // The rendered samples already went through the mask's Decode.
      dictionary.removeKey("/Decode");
      dictionary.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
      return replace_stream_data(pdf, *mask, dictionary).getObjGen();
    }

    if (blank(*image, *units) == 0) return std::nullopt;
    QPDFObjectHandle space = image->color_space;
    const bool is_rgb = space.isInitialized() && is_name(space, "/DeviceRGB");
    if (image->components == 3 && is_rgb && !dictionary.hasKey("/ColorSpace")) {
      dictionary.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    }
    if (is_rgb) {
      QPDFObjectHandle old_space = resolve_reference(pdf, old_dict.getKey("/ColorSpace"));
      if (!is_name(old_space, "/DeviceRGB")) {
        dictionary.removeKey("/Decode");
        dictionary.removeKey("/ImageMask");
        dictionary.removeKey("/Mask");
      }
    }
    // A soft mask or stencil mask carries the picture's shape: it is blanked
    // under the boxes in its own grid and copied, or the image cannot be redacted.
    for (const char* key : {"/SMask", "/Mask"}) {
      if (!dictionary.hasKey(key)) continue;
      QPDFObjectHandle mask = resolve_reference(pdf, dictionary.getKey(key));
      if (!mask.isStream()) continue;  // a colour-key array, or nothing usable
      std::optional<DecodedImage> samples = decode_image_xobject(pdf, mask);
      if (!samples) return std::nullopt;
      blank(*samples, *units);
      dictionary.replaceKey(key, replace_stream_data(pdf, *samples, mask.getDict()));
    }
    return replace_stream_data(pdf, *image, dictionary).getObjGen();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace norvane::core
