/*
 * Draws the kept signatures in two forms: tiles to pick from and rows to manage. Both paint onto
 * the window's draw list, take pictures from the texture cache and then move the cursor past the
 * fixed height of the entry. Among the tiles, a press on the delete button only notes the id in
 * the fill state; from the next frame that tile gives way to a question, whose buttons delete
 * through the store or drop the id. The rows delete at once and report a failed deletion to the
 * caller.
 */
#include "modes/fill/sig_tiles.h"

#include <algorithm>

#include "modes/fill/fill_place.h"
#include "ui/draw.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

Rgba danger(bool dark) { return dark ? Rgba{255, 123, 107, 255} : Rgba{196, 43, 28, 255}; }

Rgba with_opacity(Rgba c, float opacity) {
  return rgb(c.r, c.g, c.b, static_cast<std::uint8_t>(std::clamp(opacity * 255.0f + 0.5f, 0.0f, 255.0f)));
}

void draw_picture(ImDrawList* dl, const std::optional<SigTexture>& t, ImVec2 min, ImVec2 max) {
  if (!t || !t->texture) return;
  const FitBox box = fit_picture(min, max, t->picture->width, t->picture->height);
  dl->AddImage(t->texture.id(), box.min, box.max);
}

void confirmation_tile(const Sig& sig, FillState& fill, bool dark) {
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 min = ImGui::GetCursorScreenPos(), max(min.x + w, min.y + 64);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, col(with_opacity(danger(dark), 0.08f)), 10);
  dl->AddRect(min, max, col(with_opacity(danger(dark), 0.45f)), 10, 0, 1);
  const Rgba question = dark ? Rgba{243, 243, 243, 255} : Rgba{27, 27, 27, 255};
  const char* text = "Delete this signature?";
  const ImVec2 ts = text_size(FontFamily::Semibold, 14, text);
  paint_text(dl, FontFamily::Semibold, 14, ImVec2(min.x + 14, (min.y + max.y - ts.y) / 2), question, text);
  // The buttons at the right edge: "Delete" rightmost, "Cancel" to its left.
  const float delete_w = std::max(80.0f, text_size(FontFamily::Semibold, 14, "Delete").x + 28);
  const float cancel_w = std::max(64.0f, text_size(FontFamily::Proportional, 14, "Cancel").x + 24);
  const float y = (min.y + max.y - 32) / 2;
  ImGui::PushID(sig.id.c_str());
  // Places are counted back from the right edge: with the least widths, 80 and 64, "Delete" starts
  // 14 + 80 = 94 points from it and "Cancel" 94 + 8 + 64 = 166.
  ImGui::SetCursorScreenPos(ImVec2(max.x - 14 - delete_w, y));
  const bool confirmed = danger_button("Delete", true).clicked;
  ImGui::SetCursorScreenPos(ImVec2(max.x - 14 - delete_w - 8 - cancel_w, y));
  const bool cancelled = plain_button(nullptr, "Cancel", true).clicked;
  ImGui::PopID();
  // The buttons have moved the cursor, so it goes back to the corner and one item of the tile's
  // full size carries the layout on from there.
  ImGui::SetCursorScreenPos(min);
  ImGui::Dummy(ImVec2(w, 64));
  if (confirmed) {
    // The pick is dropped first, so the fill state does not go on holding a signature whose
    // picture is gone.
    if (fill.picked_sig && fill.picked_sig->id == sig.id) fill.picked_sig.reset();
    fill.pending_sig_delete.reset();
    sig_delete(sig.id);
  } else if (cancelled) {
    fill.pending_sig_delete.reset();
  }
}

}  // namespace

FitBox fit_picture(ImVec2 box_min, ImVec2 box_max, std::uint32_t width, std::uint32_t height) {
  const float bw = box_max.x - box_min.x, bh = box_max.y - box_min.y;
  const float box_ratio = bw / std::max(bh, 0.01f);
  const float ratio = std::max(static_cast<float>(width) / static_cast<float>(height == 0 ? 1 : height), 0.01f);
  float w, h;
  // A box wider in proportion than the picture is filled in height, otherwise in width. A 600 by
  // 200 picture in a 180 by 38 box: 4.74 > 3, so it becomes 114 by 38.
  if (box_ratio > ratio) {
    h = bh;
    w = bh * ratio;
  } else {
    w = bw;
    h = bw / ratio;
  }
  const ImVec2 c((box_min.x + box_max.x) / 2, (box_min.y + box_max.y) / 2);
  return {ImVec2(c.x - w / 2, c.y - h / 2), ImVec2(c.x + w / 2, c.y + h / 2)};
}

// The kind can be any text read from the index, so whatever is not recognised falls to "Drawn", as
// "draw" itself does.
const char* sig_kind_label(std::string_view kind) {
  if (kind == "type") return "Typed";
  if (kind == "image") return "From a picture";
  return "Drawn";
}

std::optional<Sig> sig_tiles(Gui* gui, const std::vector<Sig>& list, FillState& fill) {
  const bool dark = widgets_dark();
  std::optional<Sig> clicked;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (const Sig& sig : list) {
    if (fill.pending_sig_delete == sig.id) {
      confirmation_tile(sig, fill, dark);
      ImGui::Dummy(ImVec2(0, 8));
      continue;
    }
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 min = ImGui::GetCursorScreenPos(), max(min.x + w, min.y + 64);
    const ImVec2 area_max(max.x - 48, max.y);
    ImGui::PushID(sig.id.c_str());
    // The button ends 48 points before the right edge and the delete button starts at 46, so one
    // press can't hit both. The id pushed above tells the tiles apart, since all use the same
    // labels. ImGui does not take a size of zero, hence at least 1.
    ImGui::InvisibleButton("sig-tile", ImVec2(std::max(w - 48, 1.0f), 64));
    const bool hovered = ImGui::IsItemHovered();
    // Asked now because ImGui's item queries refer to the last item added, which further down
    // becomes the delete button.
    const bool tile_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (hovered) ImGui::SetTooltip("Use this signature");
    const bool picked = fill.picked_sig && fill.picked_sig->id == sig.id;
    dl->AddRectFilled(min, area_max, IM_COL32_WHITE, 10);
    if (picked)
      dl->AddRect(min, area_max, col(dark ? Rgba{59, 179, 160, 255} : Rgba{31, 138, 122, 255}), 10, 0, 2);
    else if (hovered)
      dl->AddRect(min, area_max, col(dark ? Rgba{143, 143, 143, 255} : Rgba{138, 138, 138, 255}), 10, 0, 1);
    else
      dl->AddRect(min, area_max, col(rgb(0, 0, 0, 36)), 10, 0, 1);
    const auto texture = sig_texture(gui, sig);
    if (!texture) {
      const ImVec2 ts = text_size(FontFamily::Proportional, 13, "Missing");
      paint_text(dl, FontFamily::Proportional, 13,
                 ImVec2((min.x + area_max.x - ts.x) / 2, (min.y + area_max.y - ts.y) / 2), Rgba{120, 120, 120, 255},
                 "Missing");
    } else {
      draw_picture(dl, texture, ImVec2(min.x + 14, min.y + 8), ImVec2(area_max.x - 14, area_max.y - 8));
    }
    // The delete button: 46 points from the right edge, 10 in from top and bottom.
    const ImVec2 x_min(max.x - 46, min.y + 10), x_max(max.x, max.y - 10);
    ImGui::SetCursorScreenPos(x_min);
    ImGui::InvisibleButton("sig-x", ImVec2(x_max.x - x_min.x, x_max.y - x_min.y));
    const bool x_hovered = ImGui::IsItemHovered();
    if (x_hovered) {
      ImGui::SetTooltip("Delete this signature");
      dl->AddRectFilled(ImVec2(x_min.x + 1, x_min.y), ImVec2(x_max.x - 1, x_max.y),
                        col(dark ? Rgba{51, 51, 51, 255} : Rgba{240, 240, 240, 255}), 6);
    }
    const char* glyph = "\xEE\x9C\x91";  // U+E711
    const ImVec2 gs = text_size(FontFamily::Icons, 16, glyph);
    paint_text(dl, FontFamily::Icons, 16, ImVec2((x_min.x + x_max.x - gs.x) / 2, (x_min.y + x_max.y - gs.y) / 2),
               danger(dark), glyph);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) fill.pending_sig_delete = sig.id;
    ImGui::PopID();
    ImGui::SetCursorScreenPos(min);
    // The same 64 and 8 points as the question takes, so the tiles below do not move when one is
    // swapped for the other.
    ImGui::Dummy(ImVec2(w, 64));
    ImGui::Dummy(ImVec2(0, 8));
    if (tile_clicked) clicked = sig;
  }
  return clicked;
}

bool sig_manager_list(Gui* gui, const std::vector<Sig>& list, Rgba kind_colour) {
  const bool dark = widgets_dark();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  bool ok = true;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Sig& sig = list[i];
    if (i > 0) {
      const float w = ImGui::GetContentRegionAvail().x;
      const ImVec2 p = ImGui::GetCursorScreenPos();
      dl->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + w, p.y + 0.5f),
                  col(dark ? Rgba{51, 51, 51, 255} : Rgba{234, 234, 234, 255}), 1);
      ImGui::Dummy(ImVec2(w, 1));
    }
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float row_h = 64;
    // The picture box.
    const ImVec2 box_min(min.x, min.y + (row_h - 48) / 2), box_max(box_min.x + 200, box_min.y + 48);
    dl->AddRectFilled(box_min, box_max, IM_COL32_WHITE, 6);
    dl->AddRect(box_min, box_max, col(rgb(0, 0, 0, 30)), 6, 0, 1);
    draw_picture(dl, sig_texture(gui, sig), ImVec2(box_min.x + 10, box_min.y + 5),
                 ImVec2(box_max.x - 10, box_max.y - 5));
    const char* kind = sig_kind_label(sig.kind);
    const ImVec2 ks = text_size(FontFamily::Proportional, 14, kind);
    paint_text(dl, FontFamily::Proportional, 14, ImVec2(box_max.x + 8, min.y + (row_h - ks.y) / 2), kind_colour, kind);
    // "Delete" at the right end.
    const float bw = std::max(64.0f, text_size(FontFamily::Proportional, 14, "Delete").x + 22 + 24);
    ImGui::PushID(sig.id.c_str());
    ImGui::SetCursorScreenPos(ImVec2(min.x + w - bw, min.y + (row_h - 32) / 2));
    const bool del = plain_button("\xEE\x9D\x8D", "Delete", true).clicked;  // U+E74D
    ImGui::PopID();
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(w, row_h));
    // One failure makes the answer false for this call, and the rows after it are still drawn. The
    // list passed in must not change through the deletion; the copy that sig_list returns does
    // not.
    if (del && !sig_delete(sig.id)) ok = false;
  }
  return ok;
}

}  // namespace norvane
