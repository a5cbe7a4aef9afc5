// What the Annotate self-test reads of a rendered page and of the saved markups.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "modes/annotate/markup.h"
#include "pdf/annotate_test_jobs.h"

namespace norvane {

// The share of the pixels of a page rectangle (left, bottom, right, top in points; one
// pixel per point) that are yellow, or red; 0 when the rectangle holds no pixel.
float count_highlight_pixels(const PagePixels& image, const std::array<float, 4>& rect);
float count_red_pixels(const PagePixels& image, const std::array<float, 4>& rect);

std::vector<std::string> markup_subtype_names(const std::vector<Markup>& markups);

}  // namespace norvane
