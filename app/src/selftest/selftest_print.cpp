// The "Print" group: the engine sample printed into a PDF file through the built-in
// "Print to PDF" device, and the file read back.
#include <fmt/format.h>

#include "export/print_to_file.h"
#include "pdf/doc_calls.h"
#include "sample_engine.h"
#include "selftest/selftest.h"

namespace norvane {

void selftest_print(SelfTestContext& ctx) {
  const std::string made = core::build_sample_pdf();
  std::optional<SelfTestDoc> doc =
      selftest_open_fixture(ctx, std::vector<std::uint8_t>(made.begin(), made.end()), "engine-sample.pdf");
  if (!doc) return;
  selftest_start_group(ctx, "Print");
  auto printed = print_to_pdf_and_read_back(*ctx.app.worker, doc->file.id, doc->file.page_count(), "engine-sample",
                                            ctx.folder / "printed.pdf");
  if (!printed) {
    selftest_check(ctx, "prints through Print to PDF", false, printed.error());
  } else {
    selftest_check(ctx, "prints 2 pages through Print to PDF, and the file reads back",
                   printed->printed == 2 && printed->read_back == 2,
                   fmt::format("printed {}, read back {}", printed->printed, printed->read_back));
  }
  worker_close(*ctx.app.worker, doc->file.id);
}

}  // namespace norvane
