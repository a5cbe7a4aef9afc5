/*
 * Lays out a row of tools and options by hand, frame by frame, and applies what is clicked.
 * annotate_tool_row draws the tools from the left, measures the options, gives the hint the room
 * between, then draws the options of the selected markup or else of the current tool. A Row
 * carries the running x through the helpers: place sets the cursor, a control is drawn, after
 * reads where it ended. Choices for new markup go to the preferences; a selected markup is changed
 * through the editing calls. The width functions repeat the drawing functions' sizes, so both must
 * change together.
 */
#include "modes/annotate/tool_row.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "base/text.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/editing.h"
#include "modes/annotate/markup_geometry.h"
#include "modes/annotate/markup_paint.h"
#include "modes/annotate/markup_text.h"
#include "modes/annotate/tool_hints.h"
#include "ui/layout_boxes.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

constexpr float kRowHeight = 48;
// The shape picker's and the thickness picker's widths, and the space after an option.
constexpr float kShapePickerWidth = 164, kThicknessWidth = 124, kOptionGap = 12;
const char* const kChevronDown = "\xEE\x9C\x8D";  // U+E70D
const char* const kTrash = "\xEE\x9D\x8D";        // U+E74D

struct RowColours {
  Rgba text, secondary, accent;
  bool dark = false;
};
// Text is for unselected painted tile icons, secondary for quieter glyphs and labels, accent for
// whatever is chosen.
RowColours row_colours(bool dark) {
  if (dark) return {{243, 243, 243, 255}, {197, 197, 197, 255}, {59, 179, 160, 255}, true};
  return {{27, 27, 27, 255}, {92, 92, 92, 255}, {31, 138, 122, 255}, false};
}

ImU32 packed(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The row lays its items out left to right, each centred on the row's height.
struct Row {
  float top = 0, x = 0;
  // Centres an item of the given height: a 44-high control starts 2 below the row's top, a 32-high
  // one 8 below. The height passed must be the one the item really takes, or it sits off centre.
  void place(float height) const { ImGui::SetCursorScreenPos(ImVec2(x, top + (kRowHeight - height) / 2)); }
  // ImGui keeps the right end of the last submitted item here, so this works only after a real
  // item. Content that is merely painted leaves it unchanged and has to be stepped over with
  // space().
  void after() { x = ImGui::GetCurrentWindow()->DC.CursorPosPrevLine.x; }
  void space(float w) { x += w; }
};

// Code point 0 gives an empty string, which leaves the tile's icon area free for a painted icon.
std::string glyph(char32_t cp) {
  std::string s;
  if (cp) append_utf8(s, cp);
  return s;
}

// A framed strip of 40-wide cells; the cell clicked this frame.
std::optional<std::size_t> framed_strip(std::size_t cells, std::size_t selected, ImVec2 size,
                                        const std::function<void(ImDrawList*, ImVec2, std::size_t, bool)>& paint,
                                        const char* const* hover) {
  const bool dark = widgets_dark();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = window->DC.CursorPos;
  // The whole strip is submitted as one size, so the layout moves on once and Row::after finds the
  // strip's right end. The cells below are added with ItemAdd alone and do not move the cursor.
  // This comes before the SkipItems return so that a skipped strip still takes its room.
  ImGui::ItemSize(size);
  if (window->SkipItems) return std::nullopt;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 border = dark ? IM_COL32(56, 56, 56, 255) : IM_COL32(227, 227, 227, 255);
  const ImVec2 end(origin.x + size.x, origin.y + size.y);
  dl->AddRectFilled(origin, end, dark ? IM_COL32(43, 43, 43, 255) : IM_COL32(238, 238, 238, 255), 7);
  dl->AddRect(ImVec2(origin.x + 0.5f, origin.y + 0.5f), ImVec2(end.x - 0.5f, end.y - 0.5f), border, 7, 0, 1);
  std::optional<std::size_t> clicked;
  const float mid = origin.y + size.y / 2;
  for (std::size_t i = 0; i < cells; ++i) {
    // The cells start 2 inside the frame, so the strip's width has to be 40 for each cell plus 4:
    // 164 for four shapes, 124 for three thicknesses.
    const float x = origin.x + 2 + 40 * static_cast<float>(i);
    const ImRect bb(ImVec2(x, origin.y), ImVec2(x + 40, end.y));
    // The cell count is part of the id because the shape and thickness strips can stand in the
    // same window: their first cells become annot-seg40 and annot-seg30. Two strips with equal
    // counts in one window would clash.
    const ImGuiID id = ImGui::GetID(fmt::format("annot-seg{}{}", cells, i).c_str());
    bool hovered = false, held = false;
    // The clickable cell has the strip's full height, while the highlight painted below is 28
    // high.
    if (ImGui::ItemAdd(bb, id) && ImGui::ButtonBehavior(bb, id, &hovered, &held)) clicked = i;
    const ImVec2 centre(x + 20, mid);
    const ImVec2 a(centre.x - 20, mid - 14), b(centre.x + 20, mid + 14);
    if (i == selected) {
      dl->AddRectFilled(a, b, dark ? IM_COL32(45, 45, 45, 255) : IM_COL32(255, 255, 255, 255), 6);
      dl->AddRect(a, b, border, 6, 0, 1);
    } else if (hovered) {
      dl->AddRectFilled(a, b, dark ? IM_COL32(51, 51, 51, 255) : IM_COL32(240, 240, 240, 255), 6);
    }
    // Painted after the highlight so that the icon lies on top of it. The call happens within this
    // loop, so callers may capture their locals by reference.
    paint(dl, centre, i, i == selected);
    // The hover array needs an entry for every cell, as it is indexed without a check.
    if (hovered) ImGui::SetTooltip("%s", hover[i]);
  }
  return clicked;
}

// Cell numbers are cast straight to and from ShapeKind, so the hover texts must keep the order of
// the enum.
std::optional<std::size_t> shape_picker(ShapeKind selected) {
  static const char* const kHover[] = {"Rectangle", "Oval", "Line", "Arrow"};
  const RowColours c = row_colours(widgets_dark());
  return framed_strip(
      4, static_cast<std::size_t>(selected), ImVec2(kShapePickerWidth, 44),
      [&](ImDrawList* dl, ImVec2 at, std::size_t i, bool sel) {
        paint_shape_icon(dl, at.x, at.y, static_cast<ShapeKind>(i), sel ? c.accent : c.secondary);
      },
      kHover);
}

void shape_chooser(AppState& app, Doc& doc) {
  const RowColours c = row_colours(widgets_dark());
  // An empty item that takes no height but keeps the popup at least 180 wide.
  ImGui::Dummy(ImVec2(180, 0));
  for (std::size_t i = 0; i < 4; ++i) {
    const auto shape = static_cast<ShapeKind>(i);
    const Response r = menu_item(nullptr, shape_info(shape).label, true);
    // The menu item gets no icon of its own; the shape is painted over its left part, centred 18
    // from the edge.
    paint_shape_icon(ImGui::GetWindowDrawList(), r.min.x + 18, (r.min.y + r.max.y) / 2, shape, c.secondary);
    if (r.clicked) {
      // The shape is stored before the tool is chosen, and choosing it here also switches to the
      // Shape tool when another one was current.
      set_annotate_shape(app.shared.prefs, shape);
      annotate_choose_tool(app.shared, doc, MarkupTool::Shape);
      ImGui::CloseCurrentPopup();
    }
  }
}

// The small button after the Shape tile that opens the shape chooser under it.
void shape_chooser_button(AppState& app, Doc& doc, Row& row) {
  const RowColours c = row_colours(widgets_dark());
  row.place(kRowHeight);
  ImGui::InvisibleButton("##choose-shape", ImVec2(18, kRowHeight));
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered || held)
    dl->AddRectFilled(ImVec2(a.x, a.y + 6), ImVec2(b.x, b.y - 6),
                      c.dark ? IM_COL32(51, 51, 51, 255) : IM_COL32(240, 240, 240, 255), 6);
  const ImVec2 gs = text_size(FontFamily::Icons, 10, kChevronDown);
  paint_text(dl, FontFamily::Icons, 10, ImVec2((a.x + b.x - gs.x) / 2, (a.y + b.y - gs.y) / 2), c.secondary,
             kChevronDown);
  if (hovered) ImGui::SetTooltip("Choose a shape");
  const char* popup = "##shape-chooser";
  // The press that reaches the button has already closed an open popup: whether it was
  // open in the last frame tells a second click (which closes it) from a first.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The button's own id serves as the storage key, so the flag lasts between frames without a
  // field in the document's state.
  const ImGuiID open_key = ImGui::GetItemID();
  if (ImGui::IsItemClicked() && !storage->GetBool(open_key, false)) ImGui::OpenPopup(popup);
  next_popup_inside(popup, ImVec2(a.x, b.y));
  const bool open = ImGui::BeginPopup(popup);
  if (open) {
    shape_chooser(app, doc);
    ImGui::EndPopup();
  }
  // Written every frame, open or not, so that the next frame's click test sees how this frame
  // ended. A popup closed by choosing a shape or by a press elsewhere also clears it.
  storage->SetBool(open_key, open);
  row.after();
}

// The order and the gaps here are what options_width adds up. Shape, for example, takes 164 + 12
// for the shapes, 124 + 12 for the thicknesses and 216 for the colours, 528 in all; Highlight
// takes just the 216.
void tool_options(AppState& app, Doc& doc, Row& row) {
  Prefs& prefs = app.shared.prefs;
  AnnotateState& st = doc.annotate;
  const MarkupTool tool = st.tool;
  if (tool == MarkupTool::Select) return;
  if (tool == MarkupTool::Shape) {
    row.place(44);
    if (auto i = shape_picker(annotate_shape(prefs))) set_annotate_shape(prefs, static_cast<ShapeKind>(*i));
    row.after();
    row.space(kOptionGap);
  }
  if (tool == MarkupTool::Pen || tool == MarkupTool::Shape) {
    row.place(44);
    const auto [clicked, i] = thickness_picker(annotate_width_index(prefs));
    // A click on the cell already chosen is reported too and just stores the same index again.
    if (clicked) set_annotate_width_index(prefs, i);
    row.after();
    row.space(12);
  }
  if (tool == MarkupTool::Text) {
    row.place(32);
    if (auto i = segmented_control({"S", "M", "L"}, annotate_text_size_index(prefs), 32)) {
      set_annotate_text_size_index(prefs, *i);
      // A typing box that is already open takes the new size at once, as well as the preference
      // for later boxes: M gives it 14 points. The colour below is treated the same way.
      if (st.text_box) st.text_box->markup.text_size = TEXT_SIZES[*i];
    }
    row.after();
    row.space(12);
  }
  row.place(44);
  if (auto c = colour_menu(annotate_tool_colour(prefs, tool))) {
    set_annotate_tool_colour(prefs, tool, *c);
    if (tool == MarkupTool::Text && st.text_box) st.text_box->markup.colour = MarkupPalette::colour(*c);
  }
  row.after();
}

// Draws a button 32 high inside a 44-high clickable area. The width is the label plus 46: 32
// before the text, which holds the icon centred at 18, and 14 after it. IsItemClicked reports the
// press, not the release.
bool delete_button() {
  const bool dark = widgets_dark();
  const float w = text_size(FontFamily::Proportional, 14, "Delete").x + 46;
  ImGui::InvisibleButton("##delete-markup", ImVec2(w, 44));
  const bool clicked = ImGui::IsItemClicked();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const float mid = (a.y + b.y) / 2;
  const ImVec2 box0(a.x, mid - 16), box1(b.x, mid + 16);
  ImU32 fill = dark ? IM_COL32(45, 45, 45, 255) : IM_COL32(255, 255, 255, 255);
  if (ImGui::IsItemActive())
    fill = dark ? IM_COL32(60, 60, 60, 255) : IM_COL32(230, 230, 230, 255);
  else if (ImGui::IsItemHovered())
    fill = dark ? IM_COL32(51, 51, 51, 255) : IM_COL32(240, 240, 240, 255);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(box0, box1, fill, 6);
  dl->AddRect(box0, box1, dark ? IM_COL32(56, 56, 56, 255) : IM_COL32(227, 227, 227, 255), 6, 0, 1);
  const Rgba red = dark ? Rgba{255, 123, 107, 255} : Rgba{196, 43, 28, 255};
  const ImVec2 gs = text_size(FontFamily::Icons, 14, kTrash);
  paint_text(dl, FontFamily::Icons, 14, ImVec2(box0.x + 18 - gs.x / 2, mid - gs.y / 2), red, kTrash);
  const ImVec2 ts = text_size(FontFamily::Proportional, 14, "Delete");
  paint_text(dl, FontFamily::Proportional, 14, ImVec2(box0.x + 32, mid - ts.y / 2), red, "Delete");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Delete (Delete key)");
  return clicked;
}

void selected_markup_options(AppState& app, Doc& doc, Row& row) {
  AnnotateState& st = doc.annotate;
  // The caller must have checked that something is selected, as the optional is read without a
  // test.
  const auto [page, index] = *st.selected;
  const MarkupCacheRef cache = doc_markups(app.shared, doc);
  // The selection is a page and an index into that page's markups, so it can point past the end
  // once the markups change. It is then dropped, nothing is drawn, and the next frame shows the
  // tool's options.
  if (page >= cache->size() || index >= (*cache)[page].size()) {
    st.selected.reset();
    return;
  }
  // Works on a copy, so the calls below read the markup as it was at the start of the frame,
  // whatever an edit does to the list.
  const Markup m = markup_clone((*cache)[page][index]);
  const RowColours c = row_colours(widgets_dark());
  const std::string kind = markup_kind_name(m);
  const ImVec2 ks = text_size(FontFamily::Semibold, 13, kind);
  paint_text(ImGui::GetWindowDrawList(), FontFamily::Semibold, 13, ImVec2(row.x, row.top + (kRowHeight - ks.y) / 2),
             c.secondary, kind);
  // The name is painted and is not an item, so its width is added by hand.
  row.space(ks.x + 12);
  // These subtypes are the drawn lines and outlines; for the others the thickness picker is left
  // out. options_width tests the same four and must stay in step.
  if (m.subtype == "Ink" || m.subtype == "Line" || m.subtype == "Square" || m.subtype == "Circle") {
    row.place(44);
    const auto [clicked, i] = thickness_picker(nearest_width_index(m.width));
    row.after();
    row.space(12);
    if (clicked) {
      // The new thickness also becomes the remembered one, so the next Pen or Shape markup starts
      // with it.
      set_annotate_width_index(app.shared.prefs, i);
      Markup changed = markup_clone(m);
      changed.width = MARKUP_WIDTHS[i];
      // The rectangle is fitted again after the width is set and before the markup is handed over,
      // so that it is worked out from the new thickness.
      markup_fit_rect(changed);
      markup_replace(app.shared, doc, page, std::move(changed), true, "Change Thickness", notice_failure());
    }
  }
  row.place(44);
  if (auto colour = colour_menu(nearest_palette_index(m.colour))) markup_set_colour(app.shared, doc, page, m, *colour);
  row.after();
  row.space(12);
  row.place(44);
  if (delete_button()) markup_delete(app.shared, doc, page, index, notice_failure());
  row.after();
}

// The widths the options take, as tool_options and selected_markup_options lay them out.
float colours_width() { return 36.0f * static_cast<float>(MarkupPalette::kCount); }
// The same sum as in delete_button, including its 46.
float delete_button_width() { return text_size(FontFamily::Proportional, 14, "Delete").x + 46; }
float text_sizes_width() {
  float w = 4;  // the control's frame
  for (const char* l : {"S", "M", "L"}) w += text_size(FontFamily::Proportional, 14, l).x + 28;
  return w;
}

// Must choose between selection and tool as annotate_tool_row does, or the options would be placed
// by the width of the wrong set.
float options_width(AppState& app, Doc& doc) {
  AnnotateState& st = doc.annotate;
  if (st.selected) {
    const auto [page, index] = *st.selected;
    const MarkupCacheRef cache = doc_markups(app.shared, doc);
    // A selection that no longer exists takes no room, matching selected_markup_options, which
    // draws nothing for it.
    if (page >= cache->size() || index >= (*cache)[page].size()) return 0;
    const Markup& m = (*cache)[page][index];
    float w = text_size(FontFamily::Semibold, 13, markup_kind_name(m)).x + kOptionGap;
    if (m.subtype == "Ink" || m.subtype == "Line" || m.subtype == "Square" || m.subtype == "Circle")
      w += kThicknessWidth + kOptionGap;
    return w + colours_width() + kOptionGap + delete_button_width();
  }
  const MarkupTool tool = st.tool;
  if (tool == MarkupTool::Select) return 0;
  float w = colours_width();
  if (tool == MarkupTool::Shape) w += kShapePickerWidth + kOptionGap;
  if (tool == MarkupTool::Pen || tool == MarkupTool::Shape) w += kThicknessWidth + kOptionGap;
  if (tool == MarkupTool::Text) w += text_sizes_width() + kOptionGap;
  return w;
}

// A tile's width is asked for with its selected state, so the sum can change when another tool is
// chosen.
float tools_width(const AnnotateState& st) {
  float w = 18;  // the shape chooser's button
  for (std::size_t i = 0; i < kMarkupToolCount; ++i) {
    const auto tool = static_cast<MarkupTool>(i);
    w += tool_tile_width(markup_tool_info(tool).label, tool == st.tool);
  }
  return w + 8;  // the space after the tools
}

}  // namespace

// The hint is not counted: it gets what is left over and may vanish.
float annotate_tool_row_width(AppState& app, Doc& doc) { return tools_width(doc.annotate) + options_width(app, doc); }

std::pair<bool, std::size_t> thickness_picker(std::size_t selected) {
  static const char* const kHover[] = {"Thin", "Medium", "Thick"};
  // Radii of the dots, so they appear 5, 8 and 12 across; they are not the widths given to the
  // markup.
  static constexpr float kDots[] = {2.5f, 4, 6};
  const RowColours c = row_colours(widgets_dark());
  const auto clicked = framed_strip(
      3, selected, ImVec2(kThicknessWidth, 44),
      [&](ImDrawList* dl, ImVec2 at, std::size_t i, bool sel) {
        dl->AddCircleFilled(at, kDots[i], packed(sel ? c.accent : c.secondary));
      },
      kHover);
  // Without a click the second value is the selection passed in, so it is usable as an index only
  // as far as the caller's was.
  return {clicked.has_value(), clicked.value_or(selected)};
}

// An empty selection equals no index, so no chip is lit then.
std::optional<std::size_t> colour_menu(std::optional<std::size_t> selected) {
  const bool dark = widgets_dark();
  std::optional<std::size_t> clicked;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Submitting a chip moves the cursor to the next line, so the starting height is kept and set
  // again for each chip.
  const float top = window->DC.CursorPos.y;
  float x = window->DC.CursorPos.x;
  for (std::size_t i = 0; i < MarkupPalette::kCount; ++i) {
    const auto& s = MarkupPalette::swatch[i];
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    const Response r = color_swatch(Rgba{s[0], s[1], s[2], 255}, selected == i, MarkupPalette::labels[i]);
    // The last colour is near black and would be lost on the dark background, so it gets a grey
    // ring.
    if (dark && i == MarkupPalette::kCount - 1)
      ImGui::GetWindowDrawList()->AddCircle(ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2), 11,
                                            IM_COL32(110, 110, 110, 255), 0, 1);
    if (r.clicked) clicked = i;
    x = r.max.x;
  }
  return clicked;
}

void annotate_tool_row(AppState& app, Doc& doc) {
  AnnotateState& st = doc.annotate;
  annotate_sync_revision(doc);
  // The markups of a new revision are asked for at once, so that the page's clicks
  // find them when they come.
  (void)doc_markups(app.shared, doc);
  // Taken before the tiles are drawn, so a click on one of them does not light two tiles in the
  // same frame. The options below read st.tool again and already follow the click.
  const MarkupTool shown = st.tool;
  annotate_update_hint(app.shared.prefs, st);
  const RowColours c = row_colours(widgets_dark());
  // The tools are centred on the panel's whole height, margins included, so that the
  // 48-high tiles fit the 52-high panel; in a panel of two lines, on its first 52 points,
  // and the options on the second line.
  const bool two_lines = tool_row_two_lines();
  const ImVec2 win = ImGui::GetWindowPos(), win_size = ImGui::GetWindowSize();
  // Passing false replaces the current clip instead of narrowing it, which lets the tiles reach
  // into the window's margins.
  ImGui::PushClipRect(win, ImVec2(win.x + win_size.x, win.y + win_size.y), false);
  const float line_h = two_lines ? kToolRowLine : win_size.y;
  const float x0 = ImGui::GetCursorScreenPos().x;
  // In a 52-high panel the row starts 2 below its top; a panel lower than the row starts at 0, not
  // above the window.
  Row row{win.y + std::max(0.0f, (line_h - kRowHeight) / 2), x0};
  // The content region is given relative to the window, hence the added window position.
  const float right = win.x + ImGui::GetWindowContentRegionMax().x;

  for (std::size_t i = 0; i < kMarkupToolCount; ++i) {
    const auto tool = static_cast<MarkupTool>(i);
    const MarkupToolInfo& info = markup_tool_info(tool);
    const bool selected = tool == shown;
    const std::string icon = glyph(info.icon);
    const std::string hover = markup_tool_hover_text(tool);
    row.place(kRowHeight);
    const Response r = tool_tile(icon.c_str(), info.label, hover.c_str(), selected, c.accent);
    // Strike and Shape have no font icon. Strike passes no shape, while the Shape tile shows the
    // remembered one and so changes with the chooser.
    if (!info.icon) {
      const std::optional<ShapeKind> shape =
          tool == MarkupTool::Strike ? std::nullopt : std::optional<ShapeKind>(annotate_shape(app.shared.prefs));
      paint_shape_icon(ImGui::GetWindowDrawList(), (r.min.x + r.max.x) / 2, r.min.y + 17, shape,
                       selected ? c.accent : c.text);
    }
    if (r.clicked) annotate_choose_tool(app.shared, doc, tool);
    row.after();
    if (tool == MarkupTool::Shape) shape_chooser_button(app, doc, row);
  }

  row.space(8);
  // The options end at the row's right end, beside the tools or on the second line; the
  // hint takes the larger room left beside them.
  const float options_w = options_width(app, doc);
  const float hint_top = row.top;
  // With the right end at 1200, the tools ending at 700 and options 352 wide, the hint gets 1200 -
  // 700 - 352 - 8 = 140. When nothing is left it gets 0 and the options follow the tools directly.
  float hint_left = row.x, hint_w = std::max(0.0f, right - row.x - options_w - 8);
  if (two_lines) {
    row = Row{win.y + kToolRowLine + (kToolRowSecondLine - kRowHeight) / 2, right - options_w};
    hint_w = right - hint_left;
    // With x0 at 10, the right end at 800, the tools ending at 600 and options 352 wide, the first
    // line leaves 200 and the second 800 - 352 - 8 - 10 = 430, so the hint moves to the second
    // line.
    if (right - options_w - 8 - x0 > hint_w) hint_left = x0, hint_w = right - options_w - 8 - x0;
  } else {
    // The hint's room is skipped even when no hint is shown, so the options stay put when it goes
    // away.
    row.space(hint_w);
  }
  if (st.hint && !st.selected && hint_w > 16) {
    // hint_left equals x0 exactly only when it was assigned from it above, as the tools have moved
    // row.x further right; the comparison therefore tells which line was chosen.
    const float top = hint_left == x0 && two_lines ? row.top : hint_top;
    // Keeps 8 free on either side. The shortened text is passed to the tooltip call together with
    // the full tip.
    const std::string text = fit_line(13, *st.hint, hint_w - 16);
    const ImVec2 ts = text_size(FontFamily::Proportional, 13, text);
    const ImVec2 at(hint_left + (hint_w - ts.x) / 2, top + (kRowHeight - ts.y) / 2);
    paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 13, at, c.secondary, text);
    whole_text_tooltip(text, *st.hint, at, ImVec2(at.x + ts.x, at.y + ts.y));
  }
  const float options_start = row.x;
  if (st.selected)
    selected_markup_options(app, doc, row);
  else
    tool_options(app, doc, row);
  // Select without a selection draws no options, and then no box is noted.
  if (row.x > options_start)
    note_layout_box("options", ImVec2(options_start, row.top), ImVec2(row.x, row.top + kRowHeight));
  // The controls were placed by hand, so the cursor is set below the options for whatever the
  // panel draws next.
  ImGui::SetCursorScreenPos(ImVec2(options_start, row.top + kRowHeight));
  ImGui::PopClipRect();
}

}  // namespace norvane
