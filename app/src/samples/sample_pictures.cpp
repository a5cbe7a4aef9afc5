/*
 * Makes the report's pictures. The scene functions write PDF drawing operators as text; the
 * renderer wraps such text in a one-page document in memory, has PDFium draw it and copies out the
 * RGB bytes. The cover scene paints its sky with /Sh1, so the cover shading must be passed along
 * with it. Both scenes use fixed coordinates and so suit one size each, 936 × 480 and 1275 × 1650.
 * Turning RGB into gray is a separate step.
 */
#include <cmath>

#include "samples/sample.h"

namespace norvane {

namespace {

// Closes what the renderer opened, in reverse order, on every way out.
struct RenderHandles {
  const Pdfium& pdfium;
  FPDF_DOCUMENT doc = nullptr;
  FPDF_PAGE page = nullptr;
  FPDF_BITMAP bitmap = nullptr;
  // A handle still null was not opened and is skipped, so an early return closes just what it has.
  ~RenderHandles() {
    if (bitmap) pdfium.FPDFBitmap_Destroy(bitmap);
    if (page) pdfium.FPDF_ClosePage(page);
    if (doc) pdfium.FPDF_CloseDocument(doc);
  }
};

std::string scene_pdf(std::uint32_t width, std::uint32_t height, std::string content,
                      std::optional<pdf::Dict> shading) {
  pdf::Document doc("1.7");
  // The page needs its parent's reference, so the tree's root is reserved first and filled in once
  // the page exists.
  const pdf::Ref root = doc.reserve();
  pdf::Dict resources{{"Font", sample_type1_font(doc)}};
  if (shading) resources.set("Shading", pdf::Dict{{"Sh1", std::move(*shading)}});
  pdf::Stream stream = pdf::make_stream(pdf::Dict{}, std::move(content));
  sample_compress(stream);
  const pdf::Ref content_ref = doc.add(std::move(stream));
  const pdf::Ref page = doc.add(pdf::Dict{{"Type", pdf::name("Page")},
                                          {"Parent", root},
                                          {"MediaBox", pdf::Array{0, 0, width, height}},
                                          {"Contents", content_ref},
                                          {"Resources", std::move(resources)}});
  doc.put(root, pdf::Dict{{"Type", pdf::name("Pages")}, {"Kids", pdf::Array{page}}, {"Count", 1}});
  doc.trailer().set("Root", doc.add(pdf::Dict{{"Type", pdf::name("Catalog")}, {"Pages", root}}));
  return pdf::save(doc, pdf::XrefForm::Table);
}

// The text in `what` fills the gap before "the sample picture", so it can be a phrase such as
// "find the page of".
std::string pdfium_failure(const Pdfium& pdfium, const char* what) {
  (void)pdfium;
  return std::string("Norvane couldn’t ") + what +
         " the sample picture. Close other documents to free memory, then try again.";
}

}  // namespace

Expected<SamplePicture> sample_picture_render(const Pdfium& pdfium, std::uint32_t width, std::uint32_t height,
                                              std::string content, std::optional<pdf::Dict> shading) {
  // At 20000 a side a row of 4-byte pixels is 80,000 bytes and the bitmap 1.6 billion, both within
  // an int.
  if (width == 0 || height == 0 || width > 20000 || height > 20000) {
    return unexpected(std::string("A sample picture must be 1 to 20000 pixels wide and high."));
  }
  // PDFium reads from these bytes for as long as the document is open; declared before the
  // handles, they are destroyed after them.
  const std::string file = scene_pdf(width, height, std::move(content), std::move(shading));
  RenderHandles h{pdfium};
  h.doc = pdfium.FPDF_LoadMemDocument64(file.data(), file.size(), nullptr);
  if (!h.doc) return unexpected(pdfium_failure(pdfium, "load"));
  h.page = pdfium.FPDF_LoadPage(h.doc, 0);
  if (!h.page) return unexpected(pdfium_failure(pdfium, "find the page of"));
  const int w = static_cast<int>(width), ht = static_cast<int>(height);
  h.bitmap = pdfium.FPDFBitmap_CreateEx(w, ht, fpdf::kBitmapBGRA, nullptr, 0);
  if (!h.bitmap)
    return unexpected(
        std::string("Norvane couldn’t draw the sample picture. Close other documents to free memory, then try again."));
  // PDFium draws over what the bitmap holds, so opaque white is laid down first as the paper.
  pdfium.FPDFBitmap_FillRect(h.bitmap, 0, 0, w, ht, 0xFFFFFFFFu);
  // The reversed byte order puts R, G, B, A in memory, so the copy below takes bytes 0 to 2 and
  // drops alpha.
  pdfium.FPDF_RenderPageBitmap(h.bitmap, h.page, 0, 0, w, ht, 0, fpdf::kAnnot | fpdf::kReverseByteOrder);
  const auto* buffer = static_cast<const std::uint8_t*>(pdfium.FPDFBitmap_GetBuffer(h.bitmap));
  const int stride = pdfium.FPDFBitmap_GetStride(h.bitmap);
  if (!buffer || stride < w * 4)
    return unexpected(
        std::string("Norvane couldn’t draw the sample picture. Close other documents to free memory, then try again."));

  SamplePicture picture{width, height, {}};
  picture.rgb.resize(std::size_t{width} * height * 3);
  std::uint8_t* out = picture.rgb.data();
  for (int row = 0; row < ht; ++row) {
    // A row may be padded beyond w × 4 bytes, so each one is found by the stride.
    const std::uint8_t* in = buffer + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    for (int col = 0; col < w; ++col, in += 4) {
      *out++ = in[0];
      *out++ = in[1];
      *out++ = in[2];
    }
  }
  return picture;
}

std::vector<std::uint8_t> sample_gray_pixels(const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> gray(rgb.size() / 3);
  for (std::size_t i = 0; i < gray.size(); ++i) {
    const unsigned r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    // The weights add up to 1000, so white stays 255 and the result fits a byte; (10, 20, 30)
    // gives 18150 / 1000 = 18.
    gray[i] = static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b) / 1000);
  }
  return gray;
}

// Runs down from y = 480 (C0) to 264 (C1), the height of the sky's clip in the cover scene. With N
// = 1 the blend is linear: red halfway, at 372, is 0.715.
pdf::Dict sample_cover_shading() {
  return pdf::Dict{
      {"ShadingType", 2},
      {"ColorSpace", pdf::name("DeviceRGB")},
      {"Coords", pdf::Array{0, pdf::real(480), 0, pdf::real(264)}},
      {"Function", pdf::Dict{{"FunctionType", 2},
                             {"Domain", pdf::Array{0, 1}},
                             {"C0", pdf::Array{pdf::real(0.55f), pdf::real(0.75f), pdf::real(0.95f)}},
                             {"C1", pdf::Array{pdf::real(0.88f), pdf::real(0.93f), pdf::real(0.98f)}},
                             {"N", 1}}},
      {"Extend", pdf::Array{true, true}},
  };
}

std::string sample_cover_scene() {
  std::string c;
  // q and Q confine the clip to the sky, or the shapes after it would be cut too.
  c += "q 0 264 936 216 re W n /Sh1 sh Q\n";  // sky
  sample_fill_rgb(c, {0.35f, 0.55f, 0.3f});   // ground
  // Reaches 14.4 above the sky's lower edge at 264, so no gap shows between them.
  sample_rect_fill(c, 0, 0, 936, 278.4f);
  sample_fill_rgb(c, {0.3f, 0.5f, 0.7f});  // river
  // Two curves bound the river, joined by a line at the right; both ends are 28.8 high (201.6 to
  // 230.4 and 240 to 268.8).
  c += sample_xy(0, 201.6f) + " m " + sample_xy(280.8f, 297.6f) + " " + sample_xy(561.6f, 144) + " " +
       sample_xy(936, 240) + " c " + sample_xy(936, 268.8f) + " l " + sample_xy(561.6f, 182.4f) + " " +
       sample_xy(280.8f, 336) + " " + sample_xy(0, 230.4f) + " c h f\n";
  for (int i = 0; i < 6; ++i) {  // beds with their plants
    const float x = 40.0f + static_cast<float>(i) * 856.0f / 6.0f;
    sample_fill_rgb(c, {0.45f, 0.32f, 0.2f});
    sample_rounded_rect(c, x, 30, 356.0f / 3.0f, 134.4f, 6);
    for (int j = 0; j < 5; ++j) {
      sample_fill_rgb(c, {0.2f + 0.05f * static_cast<float>(j), 0.6f + 0.08f * static_cast<float>(i % 3), 0.25f});
      sample_disc(c, x + 10 + 22 * static_cast<float>(j), 50 + 30 * static_cast<float>((i + j) % 3), 26, 26);
    }
  }
  sample_fill_rgb(c, {1, 0.85f, 0.3f});  // sun
  sample_disc(c, 748.8f, 374.4f, 60, 60);
  return c;
}

std::string sample_minutes_scene() {
  static const char* const kLines[] = {
      "Present: twelve members and the coordinator.", "The group agreed to buy a second compost bin",
      "before the spring season, and to repair the",  "fence by the north gate in November.",
      "Next meeting: the first Tuesday of March,",    "at seven in the evening, in the library.",
  };
  std::string c;
  sample_fill_gray(c, 0.94f);
  sample_rect_fill(c, 0, 0, 1275, 1650);
  // Moved up 12 points and tilted by 0.6 degrees, as a sheet lies on a scanner.
  const float cos6 = 0.99994516f, sin6 = 0.010471784f;
  // The later cm acts on points first: the text is tilted about the origin, then lifted. The gray
  // fill comes before q, so it stays straight and covers the whole picture.
  c += "q 1 0 0 1 0 12 cm " + sample_num(cos6) + " " + sample_num(sin6) + " " + sample_num(-sin6) + " " +
       sample_num(cos6) + " 0 0 cm\n";
  sample_text_line(c, SampleFont::TimesBold, 44, 150, 1429.636f, "Minutes of the autumn meeting", {0.12f, 0.12f, 0.12f},
                   0);
  for (int n = 0; n < 6; ++n) {
    // Lines step down by 62, from 1306.57 for the first to 996.57 for the sixth.
    const float y = (-62.0f * static_cast<float>(n) + 1300.0f) + 6.57f;
    sample_text_line(c, SampleFont::TimesRoman, 30, 150, y, kLines[n], {0.18f, 0.18f, 0.18f}, 0);
  }
  c += "Q\n";
  return c;
}

}  // namespace norvane
