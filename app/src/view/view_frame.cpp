/*
 * Builds one frame of the page view with Dear ImGui. Wheel and pinch input is applied first, then
 * the pages are laid out into slots, and the pages, search matches and selection are painted over
 * those slots. ImGui gives the pointer to the item submitted first, so the scrollbars and banner
 * buttons come before the large page area. The current mode is then offered the pointer, and
 * panning, selecting and links follow only if it declines. ViewState carries the scroll, the drag
 * in progress, the selection and dismissed banners between frames, so handlers that run after the
 * layout step change what the next layout reads.
 */
#include "view/view_frame.h"
#include "modes/pages/selection.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "documents/doc_repair.h"
#include "documents/doc_tasks.h"
#include "export/ocr_run.h"
#include "modes/annotate/annotate_page.h"
#include "modes/edit/edit_page.h"
#include "modes/edit/edit_text.h"
#include "modes/fill/fill_form.h"
#include "modes/fill/fill_page.h"
#include "pdf/doc_calls.h"
#include "pdf/links.h"
#include "platform/process.h"
#include "ui/draw.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "view/ocr_banner.h"
#include "view/view_layout.h"
#include "view/view_tiles.h"

namespace norvane {

namespace {

// ImGui raises WantTextInput while a text widget is being edited, which is when typed keys belong
// to that widget.
bool text_field_focused() { return ImGui::GetIO().WantTextInput; }

// Held Space turns a left drag into a pan and changes the cursor. A space typed into a text field
// must not do either, hence the focus test.
bool space_held() { return ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)) && !text_field_focused(); }

// Whether a character with a box lies under the page point (boxes grown by 1 point).
// Characters still being read count as none.
bool text_under_point(PdfWorker& worker, DocFile& file, PageFactsFetch& facts, const PageSlot& slot, float x, float y) {
  auto chars = chars_when_ready(worker, file, facts, slot.page);
  if (!chars) return false;
  ImVec2 p = screen_to_page(slot, x, y);
  for (const PageChar& c : *chars) {
    // Characters without width are skipped before the box is grown. Otherwise one with x0 = x1 =
    // 50 would become 49 to 51 and report text where nothing can be seen.
    if (!(c.x1 > c.x0)) continue;
    if (c.x0 - 1 <= p.x && p.x <= c.x1 + 1 && c.y0 - 1 <= p.y && p.y <= c.y1 + 1) return true;
  }
  return false;
}

// Asks for the characters of the pages on screen that have matches: the search keeps
// none of the pages it read, and the matches are drawn from the characters.
void fetch_search_match_chars(PdfWorker& worker, DocFile& file, ViewState& view) {
  // Relies on the hits being sorted by page: the search below finds the first hit at or after the
  // slot's page, and the page has matches only if that hit is on it.
  const std::vector<SearchHit>& hits = view.search.hits;
  if (hits.empty()) return;
  for (const PageSlot& slot : view.slots) {
    auto it = std::lower_bound(hits.begin(), hits.end(), slot.page,
                               [](const SearchHit& h, std::uint64_t page) { return h.page < page; });
    // The result is dropped on purpose. The call is made for its request, and draw_search_matches
    // picks the characters up through cached_chars once they are there.
    if (it != hits.end() && it->page == slot.page) chars_when_ready(worker, file, view.facts, slot.page);
  }
}

// The matches of the pages laid out: the hits are in page order, so each page's are
// found by a binary search rather than by a look at every match.
void draw_search_matches(ImDrawList* dl, const DocFile& file, const ViewState& view) {
  const SearchState& s = view.search;
  for (const PageSlot& slot : view.slots) {
    if (slot_of_page(view.slots, slot.page) != &slot) continue;  // the page's first slot draws them
    auto it = std::lower_bound(s.hits.begin(), s.hits.end(), slot.page,
                               [](const SearchHit& h, std::uint64_t page) { return h.page < page; });
    if (it == s.hits.end() || it->page != slot.page) continue;
    auto chars = cached_chars(file, slot.page);
    if (!chars) continue;
    for (; it != s.hits.end() && it->page == slot.page; ++it) {
      const SearchHit& h = *it;
      // The current match is an index into hits, so the distance from the start of the list
      // identifies it. With no current match, each one gets the plain fill.
      const bool current = s.current && *s.current == static_cast<std::size_t>(it - s.hits.begin());
      for (const LineRect& r : selection_rects(*chars, h.start, h.end)) {
        ViewRect sr = page_rect_to_screen(slot, r.x0, r.y0, r.x1, r.y1);
        ImVec2 a(sr.min_x - 1, sr.min_y - 1), b(sr.max_x + 1, sr.max_y + 1);
        if (current) {
          dl->AddRectFilled(a, b, col({120, 71, 0, 120}), 2);
          dl->AddRect(a, b, col({230, 120, 0, 255}), 2, 0, 1.5f);
        } else {
          dl->AddRectFilled(a, b, col({90, 78, 0, 90}), 2);
        }
      }
    }
  }
}

// The two ends may be in either order, since a drag can run backwards, so they are sorted first.
// For a selection from page 2, character 10 to page 4, character 5, page 2 is filled from 10 to
// its end, page 3 completely, and page 4 over the half-open range 0 to 6. A page whose characters
// are not cached is left unmarked in this frame.
void draw_selection(ImDrawList* dl, const DocFile& file, const ViewState& view, bool dark) {
  if (!view.selection) return;
  auto [first, last] = ordered_ends(*view.selection);
  Rgba fill = dark ? Rgba{21, 63, 56, 89} : Rgba{11, 48, 43, 89};
  for (const PageSlot& slot : view.slots) {
    if (slot.page < first.first || slot.page > last.first) continue;
    auto chars = cached_chars(file, slot.page);
    if (!chars) continue;
    std::uint64_t from = slot.page == first.first ? first.second : 0;
    // The stored last character belongs to the selection while selection_rects takes an exclusive
    // end, so one is added. Pages before the last run to their full character count.
    std::uint64_t to = slot.page == last.first ? last.second + 1 : chars->size();
    for (const LineRect& r : selection_rects(*chars, from, to)) {
      ViewRect sr = page_rect_to_screen(slot, r.x0, r.y0, r.x1, r.y1);
      dl->AddRectFilled(v2(sr.min_x, sr.min_y), v2(sr.max_x, sr.max_y), col(fill));
    }
  }
}

// The vertical and horizontal scrollbars: regions submitted before the page area so
// that they win the pointer where they overlap it.
struct Bars {
  bool vertical = false, horizontal = false;
  bool v_active = false, h_active = false;
  float v_thumb = 0, v_len = 0, h_thumb = 0, h_len = 0;
};

// Turns presses and drags on the two bars into scroll offsets and returns the thumb geometry for
// scrollbars_draw. With H = 604 and content_h = 2400 the track K is 600 and the thumb S is 604 /
// 2400 * 600 = 151. A scroll_y of 898, half of the 1796 available, puts the thumb 0.5 * 449 =
// 224.5 below the start of the track.
Bars scrollbars_input(ViewState& view, const ViewRect& a) {
  Bars bars;
  const float W = a.width(), H = a.height();
  ImGuiIO& io = ImGui::GetIO();
  // The half pixel keeps a rounding difference from bringing up a bar, and it also guarantees that
  // the divisor content_h - H below is greater than zero.
  if (view.content_h > H + 0.5f) {
    bars.vertical = true;
    float K = H - 4;
    // The thumb never gets shorter than 32 pixels, so it can still be grabbed in a very long
    // document.
    float S = std::max(H / view.content_h * K, 32.0f);
    float top = a.min_y + 2 + std::clamp(view.scroll_y / (view.content_h - H), 0.0f, 1.0f) * (K - S);
    ImGui::SetCursorScreenPos(v2(a.max_x - 18, a.min_y + 2));
    // ImGui asserts on an invisible button with a zero side, so the height is kept at 1 or more
    // even in a tiny view.
    ImGui::InvisibleButton("##vbar", v2(20, std::max(H - 4, 1.0f)));
    bool active = ImGui::IsItemActive();
    if (ImGui::IsItemActivated()) {
      ImVec2 p = io.MouseClickedPos[0];
      // A press on the thumb remembers where it was gripped, so the thumb does not jump. A press
      // elsewhere on the strip uses half the thumb length, which brings the thumb's middle under
      // the pointer.
      bool on_thumb = p.x >= a.max_x - 14 && p.x <= a.max_x - 2 && p.y >= top && p.y <= top + S;
      view.drag_kind = ViewDrag::VerticalBar;
      view.drag_grab = on_thumb ? p.y - top : S / 2;
    }
    // In a view 36 pixels high or less, the 32 pixel thumb fills or exceeds the track. K - S is
    // then zero or negative and the division below would be meaningless, so the drag is ignored.
    if (active && view.drag_kind == ViewDrag::VerticalBar && K - S > 0) {
      view.scroll_y =
          std::clamp((io.MousePos.y - view.drag_grab - (a.min_y + 2)) / (K - S), 0.0f, 1.0f) * (view.content_h - H);
    }
    if (ImGui::IsItemDeactivated() && view.drag_kind == ViewDrag::VerticalBar) view.drag_kind = ViewDrag::None;
    bars.v_active = active || ImGui::IsItemHovered();
    // This is the thumb position worked out before the drag above changed scroll_y, so the drawn
    // thumb follows the pointer one frame later.
    bars.v_thumb = top;
    bars.v_len = S;
  }
  if (view.content_w > W + 0.5f) {
    bars.horizontal = true;
    // The track is shorter than the view by 18 pixels, which leaves the corner to the vertical
    // bar. Unlike there, a press takes the thumb by its middle wherever it lands.
    float K = W - 18;
    float S = std::max(W / view.content_w * K, 32.0f);
    float left = a.min_x + 2 + std::clamp(view.scroll_x / (view.content_w - W), 0.0f, 1.0f) * (K - S);
    ImGui::SetCursorScreenPos(v2(a.min_x + 2, a.max_y - 18));
    ImGui::InvisibleButton("##hbar", v2(std::max(W - 18, 1.0f), 20));
    bool active = ImGui::IsItemActive();
    if (ImGui::IsItemActivated()) {
      view.drag_kind = ViewDrag::HorizontalBar;
      view.drag_grab = S / 2;
    }
    if (active && view.drag_kind == ViewDrag::HorizontalBar && K - S > 0) {
      view.scroll_x =
          std::clamp((io.MousePos.x - view.drag_grab - (a.min_x + 2)) / (K - S), 0.0f, 1.0f) * (view.content_w - W);
    }
    if (ImGui::IsItemDeactivated() && view.drag_kind == ViewDrag::HorizontalBar) view.drag_kind = ViewDrag::None;
    bars.h_active = active || ImGui::IsItemHovered();
    bars.h_thumb = left;
    bars.h_len = S;
  }
  return bars;
}

void scrollbars_draw(ImDrawList* dl, const Bars& bars, const ViewRect& a, bool dark) {
  auto colour = [&](bool hot) {
    std::uint8_t g = hot ? (dark ? 138 : 64) : (dark ? 86 : 83);
    std::uint8_t al = hot ? 179 : 153;
    // premultiplied
    auto pm = [&](std::uint8_t c) { return static_cast<std::uint8_t>(c * al / 255.0f + 0.5f); };
    // The colour channels are scaled by the alpha before use. For the hot bar in the dark theme,
    // 138 * 179 / 255 + 0.5 truncates to 97, giving {97, 97, 97, 179}. The translucent fills
    // elsewhere in the view are written out in the same form, with no channel above its alpha.
    return Rgba{pm(g), pm(g), pm(g), al};
  };
  if (bars.vertical) {
    // Both widths end 4 pixels from the edge, so the thumb is 4 pixels wide at rest and 8 while
    // hovered or dragged.
    float x0 = a.max_x - (bars.v_active ? 12.0f : 8.0f);
    dl->AddRectFilled(v2(x0, bars.v_thumb + 2), v2(a.max_x - 4, bars.v_thumb + bars.v_len - 2),
                      col(colour(bars.v_active)), 4);
  }
  if (bars.horizontal) {
    float y0 = a.max_y - (bars.h_active ? 12.0f : 8.0f);
    dl->AddRectFilled(v2(bars.h_thumb + 2, y0), v2(bars.h_thumb + bars.h_len - 2, a.max_y - 4),
                      col(colour(bars.h_active)), 4);
  }
}

// The first banner that applies, with its button label (empty for none).
struct Banner {
  // The key does several jobs: it is the entry in dismissed_banners, part of the ImGui ids, the
  // prefix in view_banner_text, and what banner_input uses to choose the button's action.
  std::string key, text, button;
};

// The order of the tests is the priority: repair, restricted, fields, nested, scan. Dismissing one
// lets the next that applies appear. Dismissal is stored by key and not by page, so closing
// "fields" on one page silences it on the others as well.
std::optional<Banner> banner_for(const ViewDocRef& doc) {
  const auto& pages = doc.file.info.pages;
  const ViewState& v = doc.view;
  // Guards the index below; a document without pages ends here too.
  if (v.current_page >= pages.size()) return std::nullopt;
  const PageInfo& p = pages[v.current_page];
  if (doc.owner && !v.dismissed_banners.count("repair")) {
    if (std::optional<std::string_view> damage = doc_repair_offer_text(*doc.owner, v.current_page))
      return Banner{"repair", std::string(*damage), "Repair"};
  }
  if (doc.restricted && !v.dismissed_banners.count("restricted"))
    return Banner{"restricted", "This PDF limits changes. Saving a copy keeps your changes without those limits.", ""};
  if (p.widgets >= 1 && !v.dismissed_banners.count("fields")) {
    std::string what = p.widgets == 1 ? "1 field" : fmt::format("{} fields", p.widgets);
    return Banner{"fields", fmt::format("This page has {} you can fill.", what), "Fill & Sign"};
  }
  if (p.nested_too_deep && !v.dismissed_banners.count("nested"))
    return Banner{"nested", "Some of this page is nested too deeply to be drawn.", ""};
  if (p.scanned && !v.dismissed_banners.count("scan"))
    return Banner{"scan", "This page is a picture of text.", "Recognize Text"};
  return std::nullopt;
}

// Where the banner and its parts lie in the page area.
struct BannerPlace {
  // The geometry is computed once in place_banner and read by both banner_input and draw_banner,
  // so that what is drawn and what can be clicked coincide.
  Banner banner;
  float left = 0, top = 0, right = 0, bottom = 0;
  float text_x = 0, label_w = 0;
  float button_x = 0;              // the button's left edge (no button when its label is empty)
  float close_x = 0, close_w = 0;  // the × (none when close_w is 0)
  bool over(ImVec2 p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
};

// In an 800 wide area starting at 0, with text 300 wide and a label 80 wide, the width is 300 +
// 104 + 72 = 476 and left is 162. The text then starts at 180, the button at 490 and the close
// mark at 598, and 40 pixels remain for the mark before the right edge at 638.
std::optional<BannerPlace> place_banner(AppShared& shared, const ViewDocRef& doc, const ViewRect& a) {
  auto banner = banner_for(doc);
  if (!banner) return std::nullopt;
  Gui* gui = shared.gui;
  ImFont* body = gui ? gui->font(FontFamily::Proportional, 13) : ImGui::GetFont();
  ImFont* semi = gui ? gui->font(FontFamily::Semibold, 13) : ImGui::GetFont();
  BannerPlace p;
  const float text_w = body->CalcTextSizeA(13, FLT_MAX, 0, banner->text.c_str()).x;
  p.label_w = banner->button.empty() ? 0 : semi->CalcTextSizeA(13, FLT_MAX, 0, banner->button.c_str()).x;
  const float W = a.width();
  // The banner keeps 12 pixels of margin on each side. When this limit cuts it short, the close
  // mark gives way first: close_w shrinks down to 0, and then it is neither drawn nor clickable.
  const float width = std::min(text_w + (banner->button.empty() ? 0 : p.label_w + 24) + 72, W - 24);
  p.left = a.min_x + (W - width) / 2;
  p.top = a.min_y + 12;
  p.bottom = p.top + 40;
  p.right = p.left + width;
  p.text_x = p.left + 18;
  p.button_x = p.text_x + text_w + 10;
  p.close_x = banner->button.empty() ? p.button_x : p.button_x + p.label_w + 24 + 4;
  p.close_w = std::max(0.0f, std::min(p.right - p.close_x, 44.0f));
  // The move comes last because the measurements above still read the banner's text and button
  // label.
  p.banner = std::move(*banner);
  return p;
}

// The banner's buttons, taken before the page area: the area lies under the whole view
// and, met first, would take every press on the banner for itself. The banner's body
// takes the presses its buttons leave, so none goes through to the page.
void banner_input(AppShared& shared, ViewDocRef doc, const BannerPlace& p) {
  const Banner& banner = p.banner;
  if (!banner.button.empty()) {
    ImGui::SetCursorScreenPos(v2(p.button_x, p.top + 6));
    // The key is part of the id, so a press begun on one banner's button cannot be completed on
    // the button of another banner that has taken its place.
    if (ImGui::InvisibleButton(("##banner" + banner.key).c_str(), v2(p.label_w + 24, 28))) {
      if (banner.key == "fields") {
        set_mode(shared, doc, Mode::Fill);
      } else if (banner.key == "repair" && doc.owner) {
        doc_repair_start(shared, *doc.owner);
      } else if (banner.key == "scan" && doc.owner) {
        ocr_start_recognize_text(shared, *doc.owner, std::vector<std::uint64_t>{doc.view.current_page});
      }
    }
  }
  // A zero width would trip ImGui's assertion, so no button is submitted when the mark had no
  // room.
  if (p.close_w > 0) {
    ImGui::SetCursorScreenPos(v2(p.close_x, p.top));
    if (ImGui::InvisibleButton(("##banner-x" + banner.key).c_str(), v2(p.close_w, 40)))
      doc.view.dismissed_banners.insert(banner.key);
  }
  ImGui::SetCursorScreenPos(v2(p.left, p.top));
  ImGui::InvisibleButton("##banner-body", v2(p.right - p.left, p.bottom - p.top));
}

void draw_banner(AppShared& shared, const BannerPlace& p, bool dark) {
  Gui* gui = shared.gui;
  ImFont* body = gui ? gui->font(FontFamily::Proportional, 13) : ImGui::GetFont();
  ImFont* semi = gui ? gui->font(FontFamily::Semibold, 13) : ImGui::GetFont();
  ImFont* icons = gui ? gui->font(FontFamily::Icons, 10) : ImGui::GetFont();
  const float left = p.left, top = p.top, bottom = p.bottom, right = p.right;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(v2(left, top + 2), v2(right, bottom + 2), col(dark ? Rgba{0, 0, 0, 90} : Rgba{0, 0, 0, 28}), 20);
  dl->AddRectFilled(v2(left, top), v2(right, bottom), col(dark ? Rgba{45, 45, 45, 255} : Rgba{255, 255, 255, 255}), 20);
  dl->AddRect(v2(left, top), v2(right, bottom), col(dark ? Rgba{56, 56, 56, 255} : Rgba{227, 227, 227, 255}), 20, 0, 1);
  Rgba text_c = dark ? Rgba{243, 243, 243, 255} : Rgba{27, 27, 27, 255};
  // The text is centred as a line of 1.25 times the font size: (40 - 16.25) / 2 = 11.875 below the
  // top. The button label's formula gives the same offset, so both share a baseline.
  dl->AddText(body, 13, v2(p.text_x, top + (40 - 13 * 1.25f) / 2), col(text_c), p.banner.text.c_str());
  if (!p.banner.button.empty()) {
    const float x = p.button_x;
    // Hovering is tested on the rectangle itself, because the matching ImGui items were submitted
    // earlier in banner_input and nothing is submitted here.
    const bool hovered = ImGui::IsMouseHoveringRect(v2(x, top + 6), v2(x + p.label_w + 24, top + 34));
    dl->AddRectFilled(v2(x, top + 6), v2(x + p.label_w + 24, top + 34), col(hovered ? kAccentFillHovered : kAccentFill),
                      14);
    dl->AddText(semi, 13, v2(x + 12, top + 20 - 13 * 0.625f), IM_COL32_WHITE, p.banner.button.c_str());
  }
  if (p.close_w > 0) {
    const float x = p.close_x, dw = p.close_w;
    const bool hovered = ImGui::IsMouseHoveringRect(v2(x, top), v2(x + dw, top + 40));
    Rgba c = hovered ? text_c : (dark ? Rgba{197, 197, 197, 255} : Rgba{92, 92, 92, 255});
    const char* glyph = "\xEE\x9C\x91";  // U+E711
    ImVec2 gs = icons->CalcTextSizeA(10, FLT_MAX, 0, glyph);
    dl->AddText(icons, 10, v2(x + (dw - gs.x) / 2, top + (40 - gs.y) / 2), col(c), glyph);
  }
}

}  // namespace

// Returning true means the pointer is taken and view_ui skips its own panning, selecting and link
// handling for this frame. A mode without an owner returns false, so the plain view behaviour
// still works there.
bool view_mode_input(AppShared& shared, ViewDocRef doc, const PageArea& area, const AreaResponse& response) {
  // While a change runs on the PDF thread the page takes no new one: the pointer only
  // scrolls and zooms until it is taken in.
  if (doc.mode != Mode::View && doc.mode != Mode::Pages && doc.owner && doc_busy(*doc.owner)) return true;
  switch (doc.mode) {
    case Mode::View:
    case Mode::Pages: return false;
    case Mode::Fill: return doc.owner && fill_page_input(shared, *doc.owner, area, response);
    case Mode::Edit: return doc.owner && edit_page_input(shared, *doc.owner, area, response);
    case Mode::Annotate:
      return doc.owner && annotate_page_input(shared, *doc.owner, area, response, read_pointer_facts());
  }
  return false;
}

// Called after the pages, matches and selection and before the scrollbars and banner, so a mode's
// drawing lies between them.
void view_mode_overlays(AppShared& shared, ViewDocRef doc, const PageArea& area) {
  // View and Pages draw nothing; the other modes draw here as they land.
  if (doc.mode == Mode::Fill && doc.owner) fill_overlays(shared, *doc.owner, area);
  if (doc.mode == Mode::Edit && doc.owner) edit_overlays(shared, *doc.owner, area);
  if (doc.mode == Mode::Annotate && doc.owner) annotate_overlays(shared, *doc.owner, area);
}

// Chooses what to finish by doc.mode, so it must run while the document is still in the mode being
// left. Fill, Edit and Annotate also need the worker; without one nothing is committed.
void commit_pending_edit(AppShared& shared, ViewDocRef doc) {
  // Nothing is held half-done in View mode; the other modes' commits join here.
  if (doc.mode == Mode::Pages && doc.pages)
    pages_leave(PagesSelRef{*doc.pages, doc.view, doc.mode, doc.file.page_count()});
  if (doc.mode == Mode::Fill && doc.owner && shared.worker) fill_commit_pending_edit(fill_doc_ref(shared, *doc.owner));
  if (doc.mode == Mode::Edit && doc.owner && shared.worker) edit_commit_pending(edit_doc_ref(shared, *doc.owner));
  if (doc.mode == Mode::Annotate && doc.owner && shared.worker) annotate_commit_pending_edit(shared, *doc.owner);
}

void set_mode(AppShared& shared, ViewDocRef doc, Mode mode) {
  if (doc.mode == mode) return;
  // Must come before the assignment, since the commit looks at the old mode. Asking for the mode
  // already active returned above and commits nothing.
  commit_pending_edit(shared, doc);
  doc.mode = mode;
}

void view_scroll_to_search_match(AppShared& shared, ViewDocRef doc) {
  SearchState& s = doc.view.search;
  if (!s.scroll_to_current) return;
  // A request that cannot be met, because there is no current match, its index is past the hits or
  // there is no worker, is dropped instead of being tried again in later frames.
  if (!s.current || *s.current >= s.hits.size() || !shared.worker) {
    s.scroll_to_current = false;
    return;
  }
  const SearchHit& h = s.hits[*s.current];
  // The match's page text not read yet: the scroll waits for it, the window going on.
  auto chars = chars_when_ready(*shared.worker, doc.file, doc.view.facts, h.page);
  if (!chars) return;
  // Cleared only once the characters are there, so an early return above tries again on the next
  // call. Clearing it before the test for empty rectangles stops a match without visible text from
  // being retried for ever.
  s.scroll_to_current = false;
  auto rects = selection_rects(*chars, h.start, h.end);
  if (rects.empty()) return;
  // A match running over several lines is brought into view by its first rectangle alone.
  scroll_rect_into_view(doc.view, doc.file.info.pages, h.page, rects[0].x0, rects[0].y0, rects[0].x1, rects[0].y1);
}

void view_poll_search(ViewDocRef doc) { search_poll(doc.view.search, doc.file, doc.view.current_page); }

// Gives for instance "fields: This page has 3 fields you can fill." It asks banner_for directly,
// so neither the mode nor the width of the view affects the answer.
std::optional<std::string> view_banner_text(const ViewDocRef& doc) {
  std::optional<Banner> banner = banner_for(doc);
  if (!banner) return std::nullopt;
  return banner->key + ": " + banner->text;
}

bool view_rendered(const ViewState& view, std::uint64_t version) {
  // Laid out with the zoom and layout asked for, no jump waiting, and nothing on screen
  // or next to it still to be drawn (pages whose render failed count as drawn).
  if (!view.laid_out || view.pending_jump || view.zoom_anchor || !(view.laid_out_zoom == view.zoom) ||
      view.laid_out_layout != view.layout || view.renders_wanted != 0)
    return false;
  // Both tests take the version, so previews of an earlier version do not count. With no slots the
  // result is true.
  return std::all_of(view.slots.begin(), view.slots.end(), [&](const PageSlot& s) {
    return render_failed(view, s.page, version) || preview_is_current(view, s.page, version);
  });
}

void view_ui(AppShared& shared, ViewDocRef doc) {
  ViewState& view = doc.view;
  DocFile& file = doc.file;
  Gui* gui = shared.gui;
  const bool dark = gui ? gui->dark() : false;
  ImGuiIO& io = ImGui::GetIO();

  // 1. The area and its background.
  ImVec2 origin = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  // At least one pixel each way, as the page area becomes an invisible button and ImGui rejects a
  // zero size.
  ViewRect area{origin.x, origin.y, origin.x + std::max(avail.x, 1.0f), origin.y + std::max(avail.y, 1.0f)};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(v2(area.min_x, area.min_y), v2(area.max_x, area.max_y), true);
  dl->AddRectFilled(v2(area.min_x, area.min_y), v2(area.max_x, area.max_y),
                    col(dark ? Rgba{23, 23, 23, 255} : Rgba{230, 231, 232, 255}));
  const auto& pages = file.info.pages;
  if (pages.empty()) {
    // The area is submitted even without pages, so the view still takes up its space in the
    // window. The clip rectangle has to be popped on this early return as well.
    ImGui::InvisibleButton("##page-area", v2(area.width(), area.height()));
    dl->PopClipRect();
    return;
  }

  // 3. Counting and the rendering colours.
  view.draw_count += 1;
  // Dark pages need both the preference and the dark theme. This is set before plan_page_pixels,
  // which receives the view.
  view.dark_render = shared.prefs.dark_pages && dark;
  const FrameInput* frame_input = gui ? &gui->input() : nullptr;
  // Latched and not recomputed, so a drag begun by touch stays a pan even if a later frame no
  // longer reports touch. It is released further down once no button is held.
  if (frame_input && (frame_input->touch || frame_input->multi_touch)) view.touch_pan = true;

  // 4. Input, layout, slots.
  const bool pointer_known = ImGui::IsMousePosValid();
  // Without this flag ImGui reports the window as not hovered while an item is held, and the wheel
  // would stop working during a drag.
  const bool over_window = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ViewInput input;
  input.pointer = io.MousePos;
  input.pointer_in_view = pointer_known && over_window && io.MousePos.x >= area.min_x && io.MousePos.x <= area.max_x &&
                          io.MousePos.y >= area.min_y && io.MousePos.y <= area.max_y;
  if (input.pointer_in_view) {
    // Pinch comes before Ctrl with the wheel, and either one replaces scrolling for the frame. The
    // wheel zooms by powers of 1.1: two notches up give 1.21, and the same two notches down undo
    // them.
    if (frame_input && std::fabs(frame_input->pinch_zoom - 1.0f) > 0.0001f) {
      input.zoom_factor = frame_input->pinch_zoom;
    } else if (io.KeyCtrl && io.MouseWheel != 0) {
      input.zoom_factor = std::pow(1.1f, io.MouseWheel);
    } else {
      constexpr float kWheelStep = 60.0f;
      float wy = io.MouseWheel, wx = io.MouseWheelH;
      // Shift sends a plain wheel sideways, unless the device already reports horizontal movement.
      // One notch up with Shift becomes wx = 1 and wy = 0, so wheel_dx is -60.
      if (io.KeyShift && wx == 0) std::swap(wx, wy);
      input.wheel_dy = wy * kWheelStep;
      input.wheel_dx = -wx * kWheelStep;
    }
  }
  view_apply_input(view, pages, input);
  const float f = gui ? gui->zoom() : 1.0f;
  view_layout(view, pages, area, f);

  // Scrollbars take the pointer before the page area.
  Bars bars = scrollbars_input(view, area);

  // So do the banner's buttons (View mode).
  const bool banner_shown = doc.mode == Mode::View && !(doc.owner && doc.owner->ocr);
  std::optional<BannerPlace> banner = banner_shown ? place_banner(shared, doc, area) : std::nullopt;
  if (banner) banner_input(shared, doc, *banner);
  // Uses the place found before banner_input ran. A click that has just closed the banner
  // therefore still counts as over it, and the page beneath is not treated as hovered in this
  // frame.
  const bool over_banner = banner && pointer_known && banner->over(io.MousePos);
  if (doc.mode == Mode::View && doc.owner && doc.owner->ocr) ocr_banner_input(*doc.owner, area);

  // The page area's interaction region.
  ImGui::SetCursorScreenPos(v2(area.min_x, area.min_y));
  ImGui::InvisibleButton("##page-area", v2(area.width(), area.height()),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
  AreaResponse resp;
  resp.hovered = ImGui::IsItemHovered() && !over_banner;
  const bool active = ImGui::IsItemActive();
  const int button = io.MouseDown[2] ? 2 : 0;
  // Scrollbar drags share drag_kind but are not drags of the page, so just these two kinds count
  // here.
  const bool area_drag = view.drag_kind == ViewDrag::Pan || view.drag_kind == ViewDrag::Select;
  // ImGui reports dragging only after the pointer has passed its threshold, so a small tremor
  // during a click starts nothing. Requiring None makes this true once per drag, as the handler
  // below then sets the kind.
  resp.drag_started = active && !area_drag && ImGui::IsMouseDragging(button) && view.drag_kind == ViewDrag::None;
  resp.dragged = active && (area_drag || resp.drag_started);
  resp.drag_stopped = !active && area_drag;
  // A click is a left press and release that never strayed past the threshold. With ImGui's
  // default of 6 pixels, a farthest distance of 4 passes (16 < 36) and 7 does not (49). Since the
  // farthest distance counts, going away and coming back is no click.
  resp.clicked = ImGui::IsItemDeactivated() && !area_drag && io.MouseReleased[0] &&
                 io.MouseDragMaxDistanceSqr[0] < io.MouseDragThreshold * io.MouseDragThreshold;

  // 5. The pages.
  for (const PageSlot& s : view.slots) {
    dl->AddRectFilled(v2(s.min_x - 1, s.min_y + 0.5f), v2(s.max_x + 1, s.max_y + 2.5f),
                      col(dark ? Rgba{0, 0, 0, 60} : Rgba{0, 0, 0, 20}), 2);
    // A blank sheet in the page colour, which is what shows until a preview or tile can be drawn
    // over it.
    dl->AddRectFilled(v2(s.min_x, s.min_y), v2(s.max_x, s.max_y),
                      col(view.dark_render ? Rgba{32, 32, 32, 255} : Rgba{255, 255, 255, 255}));
  }
  // 6. Previews and tiles, and the requests for what is missing.
  PagePixels px = plan_page_pixels(view, pages, file.id, file.version, f);
  for (const DrawQuad& q : px.quads)
    dl->AddImage(q.texture, v2(q.rect.min_x, q.rect.min_y), v2(q.rect.max_x, q.rect.max_y));
  // The new requests go ahead of those already queued and keep their own order, so what the
  // present view needs is not stuck behind older requests.
  shared.render_queue.insert(shared.render_queue.begin(), px.requests.begin(), px.requests.end());
  trim_page_cache(view, view.current_page);

  // 7, 8. Search matches, then the selection above them.
  if (shared.worker) fetch_search_match_chars(*shared.worker, file, view);
  draw_search_matches(dl, file, view);
  draw_selection(dl, file, view, dark);

  // 9. The mode's input.
  const PageArea page_area{view.slots, area};
  bool consumed = view_mode_input(shared, doc, page_area, resp);

  // 10. View's own pointer handling.
  if (!consumed && shared.worker) {
    PdfWorker& worker = *shared.worker;
    // The frame never waits for the PDF thread: characters not read yet count as none
    // until they come.
    CharsFetch fetch = [&worker, &file, &view](std::uint64_t page) {
      return chars_when_ready(worker, file, view.facts, page);
    };
    if (resp.drag_started) {
      bool pan = space_held() || io.MouseDown[2] || view.touch_pan;
      if (pan) {
        view.drag_kind = ViewDrag::Pan;
      } else {
        view.drag_kind = ViewDrag::Select;
        view.selection.reset();
        // The selection starts where the button went down, not where the pointer is now, because
        // the drag is recognised only after the threshold distance. If no start is found there,
        // the selection stays empty for the whole drag.
        ImVec2 o = io.MouseClickedPos[0];
        if (auto at = selection_start_at(view.slots, o.x, o.y, fetch))
          view.selection = TextSelection{at->first, at->second, at->first, at->second};
      }
    }
    if (resp.dragged) {
      if (view.drag_kind == ViewDrag::Pan) {
        // The page follows the pointer: moving 10 pixels to the right lowers scroll_x by 10.
        view.scroll_x -= io.MouseDelta.x;
        view.scroll_y -= io.MouseDelta.y;
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
      } else if (view.drag_kind == ViewDrag::Select) {
        if (view.selection && pointer_known) {
          // When no character is found the end stays at the last one, so crossing a gap does not
          // lose the selection.
          if (auto at = char_at_screen_point(view.slots, io.MousePos.x, io.MousePos.y, fetch)) {
            view.selection->end_page = at->first;
            view.selection->end_char = at->second;
          }
        }
        // Within 16 pixels of the top or bottom edge, or beyond it, the view scrolls 12 per frame,
        // which is 720 a second at 60 frames. This happens even if the drag has selected nothing.
        if (pointer_known) {
          if (io.MousePos.y > area.max_y - 16)
            view.scroll_y += 12;
          else if (io.MousePos.y < area.min_y + 16)
            view.scroll_y -= 12;
        }
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
      }
    }
    if (resp.drag_stopped) {
      // Both ends are inclusive, so equal ends would leave one character selected. A drag that
      // finishes on the character it began with is treated as no selection.
      if (view.drag_kind == ViewDrag::Select && view.selection &&
          view.selection->start_page == view.selection->end_page &&
          view.selection->start_char == view.selection->end_char)
        view.selection.reset();
      view.drag_kind = ViewDrag::None;
    }
    if (!resp.dragged && !io.MouseDown[0] && !io.MouseDown[1] && !io.MouseDown[2]) view.touch_pan = false;
    view.over_link = false;
    if (doc.mode == Mode::View && resp.hovered && pointer_known && view.drag_kind == ViewDrag::None) {
      if (const PageSlot* slot = page_slot_containing(view.slots, io.MousePos.x, io.MousePos.y)) {
        ImVec2 p = screen_to_page(*slot, io.MousePos.x, io.MousePos.y);
        PageLinksRef links = links_when_ready(worker, file, view.facts, slot->page);
        static const std::vector<PageLink> none;
        const PageLink* hit = nullptr;
        // The first link in the list that contains the point wins where links overlap. While the
        // links are still being read the loop runs over the empty list, and the page behaves as if
        // it had none.
        for (const PageLink& l : links ? *links : none) {
          if (l.rect.x0 <= p.x && p.x <= l.rect.x1 && l.rect.y0 <= p.y && p.y <= l.rect.y1) {
            hit = &l;
            break;
          }
        }
        if (hit) {
          // Also keeps the selection: the click test below clears it only when the pointer is not
          // over a link. For the cursor, a link takes precedence over held Space, and Space over
          // text.
          view.over_link = true;
          ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
          if (resp.clicked) {
            if (auto* page = std::get_if<LinkTarget::Page>(&hit->target.value)) {
              view.pending_jump = PageJump{page->index, 0};
            } else if (auto* uri = std::get_if<LinkTarget::Uri>(&hit->target.value)) {
              platform::shell_open(uri->uri);
            }
          }
        } else if (space_held()) {
          ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        } else if (text_under_point(worker, file, view.facts, *slot, io.MousePos.x, io.MousePos.y)) {
          ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
        }
      }
    }
    if (resp.clicked && !view.over_link) view.selection.reset();
  } else if (resp.drag_stopped) {
    // A pan or selection must end even when the mode took the pointer or there is no worker. If
    // the kind stayed set, the next press would count as dragging at once and drag_started could
    // not become true.
    view.drag_kind = ViewDrag::None;
  }

  // 11. The mode's overlays.
  view_mode_overlays(shared, doc, page_area);
  // 12. Scrollbars.
  scrollbars_draw(dl, bars, area, dark);
  // 13. The banner (View mode).
  if (doc.mode == Mode::View && !(doc.owner && ocr_progress_banner(shared, *doc.owner, area, dark))) {
    // Placed again: a click on it may have dismissed it or left View mode.
    if (auto shown = place_banner(shared, doc, area)) draw_banner(shared, *shown, dark);
  }
  dl->PopClipRect();
}

}  // namespace norvane
