// What a save through PDFium writes of what the person did not change: PDFium holds
// real numbers at single precision, and its save would write 470.774 as 470.77399.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf/doc_calls.h"
#include "pdf/form_fill.h"
#include "pdf/page_change_jobs.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

// Page 1: a text field whose numbers single precision cannot hold. Page 2, untouched
// by the changes: a rectangle annotation with its appearance, and such numbers in its
// box, its rectangle, its appearance's box and its content.
std::vector<std::uint8_t> numbers_pdf() {
  return test::pdf_file({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DA (/Helv 0 Tf 0 g)"
      " /DR << /Font << /Helv 9 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [3.84 3.84 598.1 841.89] /Contents 8 0 R /Annots [6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (old) /DA (/Helv 12 Tf 0 g) /F 4 /P 3 0 R"
      " /Rect [100.3 470.774 219.4 490.774] >>",
      "<< /Type /Annot /Subtype /Square /Rect [72.17 470.774 190.97 589.574] /C [0.1 0.2 0.3] /F 4 /P 4 0 R"
      " /AP << /N 7 0 R >> >>",
      test::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 118.8 118.8] /Matrix [1 0 0 1 0.1 0.7]",
                       "0.1 0.2 0.3 RG 2.35 w 1.175 1.175 116.45 116.45 re S"),
      test::pdf_stream("", "0.3 0.6 0.9 rg 72.17 300.3 470.774 20.2 re f"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

// Every real number written in the file's objects, as written.
std::multiset<std::string> reals(const std::vector<std::uint8_t>& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("saved", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::multiset<std::string> out;
  std::vector<QPDFObjectHandle> pending;
  for (QPDFObjectHandle o : pdf.getAllObjects()) pending.push_back(o.isStream() ? o.getDict() : o);
  while (!pending.empty()) {
    QPDFObjectHandle o = pending.back();
    pending.pop_back();
    if (o.isReal()) out.insert(o.getRealValue());
    if (o.isArray())
      for (QPDFObjectHandle item : o.aitems())
        if (!item.isIndirect()) pending.push_back(item);
    if (o.isDictionary())
      for (auto [key, item] : o.ditems())
        if (!item.isIndirect()) pending.push_back(item);
  }
  return out;
}

// The second page as qpdf's canonical text: its dictionary, its annotation, the
// annotation's appearance and the page's content.
std::vector<std::string> second_page(const std::vector<std::uint8_t>& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("saved", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  QPDFObjectHandle page = pdf.getAllPages().at(1);
  QPDFObjectHandle annot = page.getKey("/Annots").getArrayItem(0);
  QPDFObjectHandle look = annot.getKey("/AP").getKey("/N");
  std::vector<std::string> out;
  for (const char* key : {"/MediaBox", "/Rotate"}) out.push_back(page.getKey(key).unparseResolved());
  for (const char* key : {"/Rect", "/C", "/F"}) out.push_back(annot.getKey(key).unparseResolved());
  out.push_back(look.getDict().getKey("/BBox").unparse() + look.getDict().getKey("/Matrix").unparse());
  for (QPDFObjectHandle stream : {look, page.getKey("/Contents")}) {
    auto data = stream.getStreamData(qpdf_dl_generalized);
    out.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  return out;
}

TEST(SavedNumbers, AFillAndATurnWriteWhatTheyDidNotTouchAsItWasRead) {
  auto worker = test::spawn_worker();
  const std::vector<std::uint8_t> input = numbers_pdf();
  const std::multiset<std::string> written = reals(input);
  struct Case {
    const char* what;
    std::function<bool(const DocFile&)> change;
  };
  const Case cases[] = {
      {"fill",
       [&](const DocFile& file) {
         auto reply = worker_call_sync(*worker, fill_text_job("new", 0, 0, file.id));
         return reply && reply->outcome == FieldFillReply::Outcome::Done;
       }},
      {"turn",
       [&](const DocFile& file) {
         auto reply = worker_call_sync(*worker, RotatePagesJob{{0}, 1, file.id});
         return reply && !reply->message;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocFile file = test::open_doc(*worker, input);
    ASSERT_TRUE(c.change(file));
    const std::vector<std::uint8_t> saved = test::current_bytes(*worker, file);
    EXPECT_EQ(second_page(saved), second_page(input));
    // Every number of the file as it was written, whatever object it stands in; a
    // filled field's new appearance adds its own.
    const std::multiset<std::string> now = reals(saved);
    for (const std::string& number : written) EXPECT_TRUE(now.count(number) > 0) << number;
    for (const char* rounded : {"470.77399", "118.800003", "3.8399999", "0.100000001"})
      EXPECT_EQ(now.count(rounded), 0u) << rounded;
    worker_close(*worker, file.id);
  }
}

}  // namespace
}  // namespace norvane
