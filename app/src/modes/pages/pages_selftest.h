// The self-test groups of Pages mode: "Pages: order rules", "Pages: changes" and
// "Pages: extract and split", run in that order on a generated five-page document.
#pragma once

#include <string>

namespace norvane {

struct SelfTestContext;

void pages_self_test(SelfTestContext& ctx);

// The letter after the first "Marker " of a page's text, or "-".
std::string marker_letter(const std::string& text);

}  // namespace norvane
