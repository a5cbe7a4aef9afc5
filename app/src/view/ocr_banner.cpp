/*
 * Lays out, hit-tests and draws a rounded line centred near the top of the page area. Input and
 * drawing each call place_ocr_line, so the clickable button and the visible one coincide as long
 * as both get the same area and progress text. Only the input function submits ImGui items; the
 * drawing one adds shapes to the window's draw list and keeps no state between frames.
 */
#include "view/ocr_banner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <imgui.h>

#include "app/app_state.h"
#include "export/ocr_run.h"
#include "ui/theme.h"

namespace norvane {

namespace {

// Where the line and its Cancel button lie in the page area.
struct OcrLinePlace {
  std::string text;
  float left = 0, top = 0, right = 0, bottom = 0;
  // Widths at font size 13, without padding; the button adds 12 on each side of its label.
  float text_w = 0, label_w = 0;
  float cancel_x = 0;
};

constexpr const char* kCancelLabel = "Cancel";

// Dereferences doc.ocr, so callers must first check that a run exists, as both below do.
OcrLinePlace place_ocr_line(const Doc& doc, const ViewRect& a) {
  OcrLinePlace p;
  p.text = ocr_banner_text(*doc.ocr);
  Gui* gui = Gui::current();
  // Measured with the same faces and size as the drawing uses; a change in one place must be made
  // in the other, or the text and the button drift apart.
  ImFont* body = gui ? gui->font(FontFamily::Proportional, 13) : ImGui::GetFont();
  ImFont* semi = gui ? gui->font(FontFamily::Semibold, 13) : ImGui::GetFont();
  p.text_w = body->CalcTextSizeA(13, FLT_MAX, 0, p.text.c_str()).x;
  p.label_w = semi->CalcTextSizeA(13, FLT_MAX, 0, kCancelLabel).x;
  const float W = a.width();
  // The 72 is 44 before the text, 12 between text and button, and 16 after the button. With a text
  // of 200 and a label of 40 the width is 336; in an area 1000 wide, left is 332 from its edge.
  // The cap keeps 12 free on each side.
  const float width = std::min(p.text_w + (p.label_w + 24) + 72, W - 24);
  p.left = a.min_x + (W - width) / 2;
  p.top = a.min_y + 12;
  p.bottom = p.top + 40;
  p.right = p.left + width;
  p.cancel_x = p.left + 44 + p.text_w + 12;
  return p;
}

}  // namespace

void ocr_banner_input(Doc& doc, const ViewRect& area) {
  if (!doc.ocr) return;
  const OcrLinePlace p = place_ocr_line(doc, area);
  // Submitted before the body because ImGui gives an overlapped spot to the earlier item; the
  // other way round, the body would swallow the Cancel press.
  ImGui::SetCursorScreenPos(ImVec2(p.cancel_x, p.top + 6));
  if (ImGui::InvisibleButton("##ocr-cancel", ImVec2(p.label_w + 24, 28))) ocr_cancel(doc);
  // The result is ignored: this item exists only to claim presses on the rest of the line.
  ImGui::SetCursorScreenPos(ImVec2(p.left, p.top));
  ImGui::InvisibleButton("##ocr-line", ImVec2(p.right - p.left, p.bottom - p.top));
}

bool ocr_progress_banner(AppShared& shared, Doc& doc, const ViewRect& a, bool dark) {
  if (!doc.ocr) return false;
  const OcrLinePlace p = place_ocr_line(doc, a);
  Gui* gui = shared.gui;
  ImFont* body = gui ? gui->font(FontFamily::Proportional, 13) : ImGui::GetFont();
  ImFont* semi = gui ? gui->font(FontFamily::Semibold, 13) : ImGui::GetFont();
  const float left = p.left, top = p.top, bottom = p.bottom, right = p.right;
  const Rgba fill = dark ? Rgba{45, 45, 45, 255} : Rgba{255, 255, 255, 255};
  const Rgba outline = dark ? Rgba{56, 56, 56, 255} : Rgba{227, 227, 227, 255};
  const Rgba text_c = dark ? Rgba{243, 243, 243, 255} : Rgba{27, 27, 27, 255};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The shadow is the same shape moved down by 2, drawn first so that the fill covers all but its
  // lower edge. Radius 20 is half the height of 40, which makes the ends round.
  dl->AddRectFilled(ImVec2(left, top + 2), ImVec2(right, bottom + 2),
                    to_imgui_u32(dark ? Rgba{0, 0, 0, 90} : Rgba{0, 0, 0, 28}), 20);
  dl->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), to_imgui_u32(fill), 20);
  dl->AddRect(ImVec2(left, top), ImVec2(right, bottom), to_imgui_u32(outline), 20, 0, 1);

  // The spinner: three quarters of a circle turning once a second.
  const Rgba accent = dark ? Rgba{59, 179, 160, 255} : Rgba{31, 138, 122, 255};
  // Reduced to a fraction of a second before the cast, so a long uptime costs no float precision:
  // 12.25 s gives 0.25, a quarter turn.
  const float turn = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0) * 2.0 * M_PI);
  dl->PathArcTo(ImVec2(left + 26, top + 20), 6, turn, turn + static_cast<float>(1.5 * M_PI), 16);
  dl->PathStroke(to_imgui_u32(accent), 0, 2);

  // Centres a line height of 13 * 1.25 = 16.25 in the 40, so the text starts 11.875 below the top.
  dl->AddText(body, 13, ImVec2(left + 44, top + (40 - 13 * 1.25f) / 2), to_imgui_u32(text_c), p.text.c_str());
  const float x = p.cancel_x;
  // Must stay the rectangle of the invisible button: 28 high, from 6 to 34 below the top.
  const ImVec2 b0(x, top + 6), b1(x + p.label_w + 24, top + 34);
  const Rgba face =
      ImGui::IsMouseHoveringRect(b0, b1) ? (dark ? Rgba{51, 51, 51, 255} : Rgba{240, 240, 240, 255}) : fill;
  dl->AddRectFilled(b0, b1, to_imgui_u32(face), 14);
  dl->AddRect(b0, b1, to_imgui_u32(outline), 14, 0, 1);
  // 20 - 8.125 is again 11.875, so the label lines up with the progress text.
  dl->AddText(semi, 13, ImVec2(x + 12, top + 20 - 13 * 0.625f), to_imgui_u32(text_c), kCancelLabel);
  return true;
}

}  // namespace norvane
