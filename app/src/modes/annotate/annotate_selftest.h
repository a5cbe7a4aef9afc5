// The self-test group "Annotate": one markup of every kind added to the engine sample,
// saved, read back by QPDF and PDFium, its pixels looked at, then moved, resized,
// recoloured, deleted and walked through the undo history.
#pragma once

namespace norvane {

struct SelfTestContext;

void annotate_self_test(SelfTestContext& ctx);

}  // namespace norvane
