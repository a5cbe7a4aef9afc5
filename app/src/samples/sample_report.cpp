/*
 * Builds a five-page PDF report in memory, with form widgets on its third page and an outline. The
 * page functions write drawing commands and image names into a SamplePage; sample_page_tree then
 * turns those into PDF objects. Pictures are rendered and encoded first, because the pages that
 * show them need their references. Widgets and outline come after the tree, because both need page
 * references. A picture that can't be made ends the build with its error text.
 */
#include "sample_jpeg.h"
#include "samples/sample.h"

namespace norvane {

const std::string_view kSampleBodyText =
    "The garden had its best season yet. Forty-two families tended plots along the river path, and the new rain "
    "barrels kept every bed watered through the dry weeks of July. Volunteers built three raised beds for members "
    "who use wheelchairs, and the school group planted a pollinator strip that drew bees and butterflies all "
    "summer.";
const std::string_view kSampleReportTitle = "Riverside Community Garden \u2013 Annual Report 2026";
const std::string_view kSampleContactName = "Maya Okafor";
const std::string_view kSampleContactPhone = "555-0142";

namespace {

constexpr SampleRgb kInk = {0.1f, 0.1f, 0.1f};
constexpr SampleRgb kBlack = {0, 0, 0};

struct BudgetRow {
  const char* item;
  const char* y2025;
  const char* y2026;
};
// budget_page counts these rows with a literal 6, so a new row means changing its loop and finding
// room above the chart heading at y 383.45. The em dash marks an item with no 2025 amount.
constexpr BudgetRow kBudget[] = {
    {"Plot fees", "$4,200", "$4,650"}, {"Plant sale", "$1,180", "$1,420"},      {"City grant", "$2,500", "$3,000"},
    {"Water", "$1,900", "$2,050"},     {"Tools and seeds", "$1,350", "$1,280"}, {"New raised beds", "\u2014", "$2,400"},
};
// Bars for 2023 to 2026. The prose relies on them: 42 is the family count in the body text, and 31
// to 42 is the growth "by a third" on the cover.
constexpr int kMembers[] = {18, 26, 31, 42};

// In page order: add_outline links entry i to page i and doesn't check that the page exists.
constexpr const char* kOutline[] = {"Highlights", "Budget", "Membership form", "Autumn meeting", "Thanks"};

SampleRgb gray(float g) { return {g, g, g}; }

// Renders a scene, encodes it as JPEG and stores it as an image object. as_gray sets both the
// component count given to the encoder and the object's colour space; the two must agree, or a
// viewer would misread the samples.
Expected<pdf::Ref> add_picture(pdf::Document& doc, const Pdfium& pdfium, std::uint32_t w, std::uint32_t h,
                               std::string scene, std::optional<pdf::Dict> shading, bool as_gray, int quality) {
  auto picture = sample_picture_render(pdfium, w, h, std::move(scene), std::move(shading));
  if (!picture) return unexpected(std::move(picture.error()));
  std::optional<std::string> jpeg;
  if (as_gray) {
    std::vector<std::uint8_t> pixels = sample_gray_pixels(picture->rgb);
    picture->rgb = {};
    jpeg = core::jpeg_encode(pixels, w, h, 1, quality);
  } else {
    jpeg = core::jpeg_encode(picture->rgb, w, h, 3, quality);
  }
  if (!jpeg) return unexpected(std::string("JPEG encoding failed"));
  return sample_jpeg_xobject(doc, std::move(*jpeg), w, h, as_gray);
}

SamplePage cover_page(pdf::Ref photo) {
  SamplePage p;
  std::string& c = p.content;
  sample_fill_rgb(c, {0.12f, 0.54f, 0.48f});
  sample_rect_fill(c, 0, 742, 612, 50);
  sample_text_line(c, SampleFont::HelveticaBold, 11, 72, 762.53f, "ANNUAL REPORT 2026", {1, 1, 1}, 1.5f);
  sample_text_line(c, SampleFont::HelveticaBold, 30, 72, 696.9f, "Riverside Community Garden", kInk, 0);
  sample_text_line(c, SampleFont::TimesItalic, 16.8f, 72, 667.679f, "A year of growing together", gray(0.35f), 0);
  sample_place_image(c, 72, 400, 468, 240);
  sample_text_line(c, SampleFont::Helvetica, 9, 72, 386.07f, "The river beds in June.", gray(0.45f), 0);
  sample_text_line(c, SampleFont::HelveticaBold, 16, 72, 343.68f, "Highlights", kInk, 0);
  const std::string highlights =
      std::string(kSampleBodyText) +
      " Membership grew by a third, and the waiting list now has eleven names. Contact the coordinator, " +
      std::string(kSampleContactName) + ", at maya.okafor@example.org or " + std::string(kSampleContactPhone) + ".";
  sample_paragraph(c, highlights, 150, 180, 11.5f);
  sample_text_line(c, SampleFont::Helvetica, 9, 290, 42.07f, "Page 1", gray(0.5f), 0);
  // The name has to be Im1, because sample_place_image writes that name into the content.
  p.xobjects.emplace_back("Im1", photo);
  return p;
}

SamplePage budget_page() {
  SamplePage p;
  std::string& c = p.content;
  sample_text_line(c, SampleFont::HelveticaBold, 22, 72, 725.06f, "Budget", kInk, 0);
  sample_paragraph(c,
                   "Income came from plot fees, the spring plant sale and a grant from the city\u2019s parks fund. "
                   "Most of it went to water, tools and the new beds.",
                   640, 60, 11.5f);
  const float columns[3] = {72, 330, 440};
  const char* heads[3] = {"Item", "2025", "2026"};
  for (int col = 0; col < 3; ++col) {
    sample_text_line(c, SampleFont::HelveticaBold, 11, columns[col], 602.53f, heads[col], kBlack, 0);
  }
  // Set after the headings, not before: each text line sets its own fill colour, which stays in
  // effect, so the rule would otherwise come out black.
  sample_fill_gray(c, 0.75f);
  sample_rect_fill(c, 72, 594, 468, 0.8f);
  for (int i = 1; i <= 6; ++i) {
    const BudgetRow& row = kBudget[i - 1];
    // Baselines step down by 24 points, from 578.53 for row 1 to 458.53 for row 6.
    const float y = 600.0f - 24.0f * static_cast<float>(i) + 2.53f;
    const char* cells[3] = {row.item, row.y2025, row.y2026};
    for (int col = 0; col < 3; ++col) {
      sample_text_line(c, SampleFont::Helvetica, 11, columns[col], y, cells[col], kBlack, 0);
    }
  }
  sample_text_line(c, SampleFont::HelveticaBold, 15, 72, 383.45f, "Members by season", kInk, 0);
  for (int i = 0; i < 4; ++i) {
    const float fi = static_cast<float>(i);
    const float v = static_cast<float>(kMembers[i]);
    // The shade deepens from t = 0.55 to t = 1, where the formula gives 0.12, 0.54, 0.48, the
    // green of the cover band.
    const float t = 0.55f + 0.15f * fi;
    sample_fill_rgb(c, {1 - 0.88f * t, 1 - 0.46f * t, 1 - 0.52f * t});
    // Five points of height per member: 18 gives a bar of 90 and 42 one of 210, which ends at y
    // 330, below the chart heading.
    sample_rounded_rect(c, 100 + 110 * fi, 120, 60, 5 * v, 4);
    sample_text_line(c, SampleFont::HelveticaBold, 11, 120 + 110 * fi, 5 * v + 126 + 2.53f, std::to_string(kMembers[i]),
                     kBlack, 0);
    sample_text_line(c, SampleFont::Helvetica, 11, 116 + 110 * fi, 102.53f, std::to_string(2023 + i), gray(0.5f), 0);
  }
  return p;
}

SamplePage form_page() {
  SamplePage p;
  std::string& c = p.content;
  sample_text_line(c, SampleFont::HelveticaBold, 22, 72, 725.06f, "Membership form", kInk, 0);
  sample_paragraph(c, "Fill in this form to join for the 2027 season. Plots are given out in the order forms arrive.",
                   670, 40, 11.5f);
  // Draws just the labels and the lines to write on. The interactive fields are attached later,
  // once the page has a reference.
  for (const ReportFormRow& row : kReportFormRows) {
    sample_text_line(c, SampleFont::Helvetica, 11, 72, row.y + 6 + 2.53f, row.label, kBlack, 0);
    sample_rule(c, 190, row.y, 540, row.y, 0.7f);
  }
  sample_text_line(c, SampleFont::Helvetica, 11, 100, 424.53f, "I agree to the garden rules", kBlack, 0);
  sample_text_line(c, SampleFont::Helvetica, 11, 72, 332.53f, "Signature", kBlack, 0);
  sample_rule(c, 190, 324, 400, 324, 0.5f);
  sample_text_line(c, SampleFont::Helvetica, 11, 420, 332.53f, "Date", kBlack, 0);
  sample_rule(c, 455, 324, 540, 324, 0.5f);
  return p;
}

SamplePage thanks_page() {
  SamplePage p;
  std::string& c = p.content;
  sample_text_line(c, SampleFont::HelveticaBold, 22, 72, 725.06f, "Thanks", kInk, 0);
  sample_paragraph(c, kSampleBodyText, 520, 180, 11.5f);
  sample_paragraph(c,
                   "Plots for next season are given out in February. Bring your own gloves; the shed has spades, "
                   "forks and two wheelbarrows.",
                   420, 80, 11.5f);
  return p;
}

// Reserves references for the root and all entries before filling them in, since an entry names
// its parent and its next sibling, which aren't written yet.
void add_outline(pdf::Document& doc, const std::vector<pdf::Ref>& pages) {
  const pdf::Ref root = doc.reserve();
  std::vector<pdf::Ref> entries;
  for (std::size_t i = 0; i < std::size(kOutline); ++i) entries.push_back(doc.reserve());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The destination is the page's top left corner; the null keeps the reader's current zoom.
    pdf::Dict entry{{"Title", std::string(kOutline[i])},
                    {"Parent", root},
                    {"Dest", pdf::Array{pages[i], pdf::name("XYZ"), 0, 792, pdf::Null{}}}};
    if (i > 0) entry.set("Prev", entries[i - 1]);
    if (i + 1 < entries.size()) entry.set("Next", entries[i + 1]);
    doc.put(entries[i], std::move(entry));
  }
  doc.put(root, pdf::Dict{{"Type", pdf::name("Outlines")},
                          {"First", entries.front()},
                          {"Last", entries.back()},
                          {"Count", static_cast<std::int64_t>(entries.size())}});
  // Works only after sample_page_tree has put the Catalog in the trailer. If the lookup fails, the
  // outline objects stay in the document but nothing points to them.
  if (const pdf::Object* r = doc.trailer().get("Root")) {
    if (const pdf::Ref* catalog_ref = r->as<pdf::Ref>()) {
      if (pdf::Dict* catalog = doc.get_dict(*catalog_ref)) {
        catalog->set("Outlines", root);
        catalog->set("PageMode", pdf::name("UseOutlines"));
      }
    }
  }
}

}  // namespace

Expected<PdfBytes> sample_report_pdf(const Pdfium& pdfium) {
  pdf::Document doc("1.7");
  // 936 × 480 pixels fill a box of 468 × 240 points on the cover, two pixels per point, so the
  // photo isn't stretched.
  auto photo = add_picture(doc, pdfium, 936, 480, sample_cover_scene(), sample_cover_shading(), false, 85);
  if (!photo) return unexpected(std::move(photo.error()));
  auto scan = add_picture(doc, pdfium, 1275, 1650, sample_minutes_scene(), std::nullopt, true, 70);
  if (!scan) return unexpected(std::move(scan.error()));

  // The scan covers the whole page and is its only content, so the page holds no text, just
  // pixels.
  SamplePage scanned;
  sample_place_image(scanned.content, 0, 0, 612, 792);
  scanned.xobjects.emplace_back("Im1", *scan);

  std::vector<SamplePage> pages;
  pages.push_back(cover_page(*photo));
  pages.push_back(budget_page());
  pages.push_back(form_page());
  pages.push_back(std::move(scanned));
  pages.push_back(thanks_page());
  const std::vector<pdf::Ref> refs = sample_page_tree(doc, std::move(pages));

  // Index 2 is the page from form_page; moving it in the list above means changing this index and
  // the order of kOutline.
  pdf::Array widgets = sample_report_form_page(doc, refs[2]);
  if (pdf::Dict* page3 = doc.get_dict(refs[2])) page3->set("Annots", std::move(widgets));
  add_outline(doc, refs);
  return sample_finish_doc(doc, std::string(kSampleReportTitle));
}

}  // namespace norvane
