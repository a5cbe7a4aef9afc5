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

bool ocr_progress_banner(AppShared& shared, Doc& doc, const ViewRect& a, bool dark) {
  if (!doc.ocr) return false;
  const std::string text = ocr_banner_text(*doc.ocr);
  const char* label = "Cancel";
  Gui* gui = shared.gui;
  ImFont* body = gui ? gui->font(FontFamily::Proportional, 13) : ImGui::GetFont();
  ImFont* semi = gui ? gui->font(FontFamily::Semibold, 13) : ImGui::GetFont();
  const float text_w = body->CalcTextSizeA(13, FLT_MAX, 0, text.c_str()).x;
  const float label_w = semi->CalcTextSizeA(13, FLT_MAX, 0, label).x;
  const float W = a.width();
  const float width = std::min(text_w + (label_w + 24) + 72, W - 24);
  const float left = a.min_x + (W - width) / 2, top = a.min_y + 12, bottom = top + 40, right = left + width;
  const Rgba fill = dark ? Rgba{45, 45, 45, 255} : Rgba{255, 255, 255, 255};
  const Rgba outline = dark ? Rgba{56, 56, 56, 255} : Rgba{227, 227, 227, 255};
  const Rgba text_c = dark ? Rgba{243, 243, 243, 255} : Rgba{27, 27, 27, 255};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(left, top + 2), ImVec2(right, bottom + 2),
                    to_imgui_u32(dark ? Rgba{0, 0, 0, 90} : Rgba{0, 0, 0, 28}), 20);
  dl->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), to_imgui_u32(fill), 20);
  dl->AddRect(ImVec2(left, top), ImVec2(right, bottom), to_imgui_u32(outline), 20, 0, 1);

  // The spinner: three quarters of a circle turning once a second.
  const Rgba accent = dark ? Rgba{59, 179, 160, 255} : Rgba{31, 138, 122, 255};
  const float turn = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0) * 2.0 * M_PI);
  dl->PathArcTo(ImVec2(left + 26, top + 20), 6, turn, turn + static_cast<float>(1.5 * M_PI), 16);
  dl->PathStroke(to_imgui_u32(accent), 0, 2);

  const float tx = left + 44;
  dl->AddText(body, 13, ImVec2(tx, top + (40 - 13 * 1.25f) / 2), to_imgui_u32(text_c), text.c_str());
  const float x = tx + text_w + 12;
  ImGui::SetCursorScreenPos(ImVec2(x, top + 6));
  ImGui::InvisibleButton("##ocr-cancel", ImVec2(label_w + 24, 28));
  const bool hovered = ImGui::IsItemHovered();
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const Rgba face = hovered ? (dark ? Rgba{51, 51, 51, 255} : Rgba{240, 240, 240, 255}) : fill;
  dl->AddRectFilled(ImVec2(x, top + 6), ImVec2(x + label_w + 24, top + 34), to_imgui_u32(face), 14);
  dl->AddRect(ImVec2(x, top + 6), ImVec2(x + label_w + 24, top + 34), to_imgui_u32(outline), 14, 0, 1);
  dl->AddText(semi, 13, ImVec2(x + 12, top + 20 - 13 * 0.625f), to_imgui_u32(text_c), label);
  if (clicked) ocr_cancel(doc);
  return true;
}

}  // namespace norvane
