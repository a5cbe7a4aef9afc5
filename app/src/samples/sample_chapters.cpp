/*
 * Builds the document by wrapping the paragraph once and copying its text into each page after
 * that page's own heading.
 */
#include "samples/sample.h"

namespace norvane {

Expected<PdfBytes> sample_chapters_pdf(std::uint64_t pages) {
  // Refused before the page list is allocated, so a huge count costs no memory.
  if (pages > kMaxChapterPages) {
    return unexpected("A chapters document can have at most 100,000 pages; " + std::to_string(pages) +
                      " were asked for.");
  }
  pdf::Document doc("1.7");
  // Every page has the same paragraph: break it into lines once.
  const std::string body = std::string(kSampleBodyText) + " " + std::string(kSampleBodyText);
  std::string paragraph;
  sample_paragraph(paragraph, body, 90, 600, 11);

  std::vector<SamplePage> list(static_cast<std::size_t>(pages));
  for (std::uint64_t j = 0; j < pages; ++j) {
    SamplePage& page = list[static_cast<std::size_t>(j)];
    // Both numbers count from 1: j = 9 gives chapter 1, page 10, and j = 10 gives chapter 2, page
    // 11.
    const std::string heading = "Chapter " + std::to_string(j / 10 + 1) + ", page " + std::to_string(j + 1);
    page.content.reserve(paragraph.size() + 96);
    sample_text_line(page.content, SampleFont::HelveticaBold, 22, 72, 725.06f, heading, {0.1f, 0.1f, 0.1f}, 0);
    page.content += paragraph;
  }
  sample_page_tree(doc, std::move(list));
  return sample_finish_doc(doc, std::nullopt);
}

}  // namespace norvane
