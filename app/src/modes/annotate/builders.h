// The new markups the tools make from what the person did: pure functions of page
// points, a colour and a width or size. They read no settings and touch no document.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modes/annotate/markup.h"
#include "modes/annotate/tools.h"

namespace norvane {

// A page rectangle x0, y0, x1, y1 in points.
using PageRect = std::array<float, 4>;

// A rectangle or oval (none when at most 1 point wide or high), or a line or arrow from
// `from` to `to` (any length).
std::optional<Markup> make_shape_markup(ShapeKind shape, MarkupPoint from, MarkupPoint to, const Rgb& colour,
                                        float width);

// The next markup of the rectangles from `*pos` on, skipping rectangles at most half a
// point wide or high; none when they are used up. `*pos` moves past what was used.
std::optional<Markup> next_text_markup(std::span<const PageRect> rects, std::size_t* pos, const std::string& subtype,
                                       const Rgb& colour);

// One Highlight (also for any tool but Underline and Strike), Underline or StrikeOut per
// usable rectangle, in order.
std::vector<Markup> make_text_markups(MarkupTool tool, std::span<const PageRect> rects, const Rgb& colour);

// One pen stroke, smoothed once when it has more than three points; none without points.
std::optional<Markup> make_ink_markup(std::span<const MarkupPoint> points, const Rgb& colour, float width);

// A 20 by 20 point note centred on the point.
Markup make_note_markup(MarkupPoint at, const Rgb& colour, std::string contents);

// A text box with its top-left corner at the point; none when the text is blank.
std::optional<Markup> make_free_text_markup(std::string_view text, MarkupPoint top_left, float text_size,
                                            const Rgb& colour);

}  // namespace norvane
