/*
 * Shows the signature window under the Sign button, as a chooser of kept signatures or as a maker
 * that draws, types or loads a new one. Each frame, sig_window_ui first takes in results that
 * arrive later (a chosen file, a typed name being drawn), then runs one of the two views, paints
 * the window's background beneath it and last looks for a press outside. The views act by changing
 * the document's FillState, which the next frame follows. The maker sizes its pad from heights
 * measured in an earlier frame and kept in ImGui's window storage.
 */
#include "modes/fill/sig_window.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "base/prefs_extra.h"
#include "base/text.h"
#include "documents/tabs.h"
#include "modes/fill/fill_place.h"
#include "modes/fill/sig_maker.h"
#include "modes/fill/sig_tiles.h"
#include "pdf/combine.h"
#include "pdf/sig_typed_job.h"
#include "ui/draw.h"
#include "ui/layout_boxes.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

// A name set while its field has the keys: the field's own copy of its text, which it
// writes back over the name every frame it is active, becomes the name, with the
// cursor at its end.
void take_up_name(ImGuiID field, const std::string& name) {
  // ImGui keeps the state of the last field after it has lost the keys, so the active id is
  // checked as well. An inactive field needs nothing: it shows the name itself.
  ImGuiInputTextState* state = ImGui::GetInputTextState(field);
  if (!state || ImGui::GetActiveID() != field) return;
  // The bytes of the name plus one for the end are room enough, since a character never takes more
  // wide units than UTF-8 bytes: "Zoë" has 4 bytes and needs 3 units and the end. CurLenW counts
  // units and CurLenA bytes; the cleared TextAIsValid has ImGui make its UTF-8 copy afresh.
  state->TextW.resize(static_cast<int>(name.size()) + 1);
  state->CurLenW = ImTextStrFromUtf8(state->TextW.Data, state->TextW.Size, name.c_str(), nullptr);
  state->CurLenA = static_cast<int>(name.size());
  state->TextAIsValid = false;
  state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
}

struct WindowColours {
  Rgba fill, border, title, subtitle, hint, accent;
  std::uint8_t shadow;
};
const WindowColours& window_colours(bool dark) {
  static const WindowColours d{{39, 39, 39, 255},
                               {56, 56, 56, 255},
                               {243, 243, 243, 255},
                               {197, 197, 197, 255},
                               {143, 143, 143, 255},
                               {59, 179, 160, 255},
                               90};
  static const WindowColours l{{255, 255, 255, 255},
                               {227, 227, 227, 255},
                               {27, 27, 27, 255},
                               {92, 92, 92, 255},
                               {138, 138, 138, 255},
                               {31, 138, 122, 255},
                               28};
  return dark ? d : l;
}

constexpr Rgba kInk{13, 26, 89, 255};

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_white_space(static_cast<unsigned char>(c)); });
}

void label(const char* text, FontFamily family, float size, Rgba colour) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 ts = text_size(family, size, text);
  paint_text(ImGui::GetWindowDrawList(), family, size, p, colour, text);
  ImGui::Dummy(ts);
}

void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

// The drawing pad of the Draw kind.
void draw_pad(SigMaker& maker, ImVec2 min, ImVec2 max) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddLine(ImVec2(min.x + 24, max.y - 36), ImVec2(max.x - 24, max.y - 36), col({185, 185, 185, 255}), 1);
  ImGui::SetCursorScreenPos(min);
  // As an ImGui item the pad stays active from the press to the release, so a stroke goes on when
  // the mouse leaves the pad.
  ImGui::InvisibleButton("sig-pad", ImVec2(max.x - min.x, max.y - min.y));
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
  const bool active = ImGui::IsItemActive();
  const bool started = ImGui::IsItemActivated();
  const bool dragging = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
  if (started) {
    // Points are kept relative to the pad's corner, so the strokes move with the window. A press
    // begins a new stroke with one point; the moves after it add to the last stroke.
    const ImVec2 at = io.MouseClickedPos[0];
    maker.strokes.push_back({{at.x - min.x, at.y - min.y}});
  } else if (active || dragging) {
    const float x = std::clamp(io.MousePos.x, min.x, max.x) - min.x;
    const float y = std::clamp(io.MousePos.y, min.y, max.y) - min.y;
    if (!maker.strokes.empty()) {
      Stroke& s = maker.strokes.back();
      // A point is added only when it lies more than 0.6 from the last one kept, across and down
      // summed: from (10, 10), (10.3, 10.2) is left out at 0.5 and (10.5, 10.2) goes in at 0.7.
      // Slow movement still counts, as the distance grows until it passes.
      if (s.empty() || std::abs(x - s.back().x) + std::abs(y - s.back().y) > 0.6f) s.push_back({x, y});
    }
  }
  dl->PushClipRect(ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1), true);
  for (const Stroke& s : maker.strokes) {
    if (s.size() == 1) {
      dl->AddCircleFilled(ImVec2(min.x + s[0].x, min.y + s[0].y), 1.4f, col(kInk));
    } else if (s.size() > 1) {
      std::vector<ImVec2> pts;
      for (const StrokePoint& p : s) pts.emplace_back(min.x + p.x, min.y + p.y);
      dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), col(kInk), 0, 2.6f);
    }
  }
  if (maker.strokes.empty()) {
    const char* hint = "Sign here with the mouse, a pen or a finger";
    const ImVec2 ts = text_size(FontFamily::Proportional, 14, hint);
    paint_text(dl, FontFamily::Proportional, 14, ImVec2((min.x + max.x - ts.x) / 2, (min.y + max.y) / 2 - 8 - ts.y / 2),
               {130, 130, 130, 255}, hint);
  }
  dl->PopClipRect();
}

FontFamily hand_family(std::size_t i) {
  const FontFamily f[3] = {FontFamily::FillHand0, FontFamily::FillHand1, FontFamily::FillHand2};
  return f[std::min<std::size_t>(i, 2)];
}

// The font cells of the Type kind.
// The typed name as one handwriting font shows it in its preview cell: at 26 points, or
// smaller down to 9 so that it fits the room across and down, and below that cut with "…".
struct TypedPreviewFit {
  std::string text;
  float size = 26, width = 0, height = 0;
};

// Measuring a name in a handwriting font takes long at every size tried: each font's fit
// is kept for its name and room, and measured again only when one of them changes.
TypedPreviewFit typed_preview_fit(const std::string& name, std::size_t font, float room, float room_h) {
  struct Kept {
    std::string name;
    // -1 stands for not measured yet; with the empty name it makes the first call for a font
    // measure.
    float room = -1, room_h = -1;
    TypedPreviewFit fit;
  };
  static std::vector<Kept> kept;
  // One slot per font index. The vector grows before the reference into it is taken, because
  // growing can move the slots.
  if (kept.size() <= font) kept.resize(font + 1);
  Kept& k = kept[font];
  if (k.name == name && k.room == room && k.room_h == room_h) return k.fit;
  const FontFamily family = hand_family(font);
  TypedPreviewFit fit{name};
  ImVec2 ts = text_size(family, fit.size, name);
  const auto too_big = [&] { return ts.x > room || ts.y > room_h; };
  // For 131 points of room, a name 200 wide at 26 points and low enough asks for 26 * 131 / 200 =
  // 17.03, so 17 is tried first and then one less at a time, down to 9. Measured sizes of zero are
  // left alone, as they would be divided by.
  if (too_big() && ts.x > 0 && ts.y > 0) {
    // Text sizes grow with the font size: start from the size the text at 26 points asks for.
    fit.size = std::clamp(std::floor(26 * std::min(room / ts.x, room_h / ts.y)), 9.0f, 26.0f);
    ts = text_size(family, fit.size, name);
    while (fit.size > 9 && too_big()) ts = text_size(family, --fit.size, name);
    // Only the width is cut for; a name still too tall at size 9 is clipped by its cell. Each pass
    // measures with the "…" on, so the mark added at the end already has its room. Starting c at
    // 0x80 makes the inner loop run at least once: "né" loses 0xA9, then 0xC3, and becomes "n".
    while (ts.x > room && !fit.text.empty()) {
      // One character off the end: its continuation bytes, then its first byte.
      for (unsigned char c = 0x80; !fit.text.empty() && (c & 0xC0) == 0x80;) {
        c = static_cast<unsigned char>(fit.text.back());
        fit.text.pop_back();
      }
      ts = text_size(family, fit.size, fit.text + "…");
    }
    if (fit.text != name) fit.text += "…";
  }
  fit.width = ts.x;
  fit.height = ts.y;
  k = Kept{name, room, room_h, std::move(fit)};
  return k.fit;
}

void type_pad(SigMaker& maker, ImVec2 min, ImVec2 max, bool dark) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const auto& fonts = sig_handwriting_fonts();
  if (fonts.empty()) {
    const char* text = "No handwriting fonts were found on this PC.";
    const ImVec2 ts = text_size(FontFamily::Proportional, 14, text);
    paint_text(dl, FontFamily::Proportional, 14, ImVec2((min.x + max.x - ts.x) / 2, (min.y + max.y - ts.y) / 2),
               {120, 120, 120, 255}, text);
    return;
  }
  const std::size_t n = fonts.size();
  // The pad's width less 12 at each side and 10 between cells: at 480 points, three fonts get (480
  // - 24 - 20) / 3, about 145 each. The count is a divisor, so the return for an empty list has to
  // come first.
  const float cell_w = (max.x - min.x - 24 - 10 * static_cast<float>(n - 1)) / static_cast<float>(n);
  // Only the preview is trimmed; maker.name stays as typed. A name with nothing left shows
  // "Signature" as a sample, while "Use Signature" goes by the name itself and stays off.
  std::string preview = std::string(maker.name);
  while (!preview.empty() && is_white_space(static_cast<unsigned char>(preview.back()))) preview.pop_back();
  std::size_t lead = 0;
  while (lead < preview.size() && is_white_space(static_cast<unsigned char>(preview[lead]))) ++lead;
  preview = preview.substr(lead);
  if (preview.empty()) preview = "Signature";
  for (std::size_t i = 0; i < n; ++i) {
    const ImVec2 cmin(min.x + 12 + static_cast<float>(i) * (cell_w + 10), min.y + 12);
    const ImVec2 cmax(cmin.x + cell_w, max.y - 12);
    ImGui::SetCursorScreenPos(cmin);
    ImGui::PushID(static_cast<int>(i));
    ImGui::InvisibleButton("sig-font", ImVec2(std::max(cell_w, 1.0f), std::max(cmax.y - cmin.y, 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      ImGui::SetTooltip("%s", fonts[i].name.c_str());
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) maker.font = i;
    ImGui::PopID();
    dl->AddRectFilled(cmin, cmax, IM_COL32_WHITE, 8);
    if (maker.font == i)
      dl->AddRect(cmin, cmax, col(window_colours(dark).accent), 8, 0, 2);
    else
      dl->AddRect(cmin, cmax, col(hovered ? Rgba{170, 170, 170, 255} : Rgba{215, 215, 215, 255}), 8, 0, 1);
    // The name keeps to its cell: the fit makes it smaller, then cuts it.
    const TypedPreviewFit fit = typed_preview_fit(preview, i, cell_w - 14, cmax.y - cmin.y);
    const ImVec2 at((cmin.x + cmax.x - fit.width) / 2, (cmin.y + cmax.y - fit.height) / 2);
    dl->PushClipRect(cmin, cmax, true);
    paint_text(dl, hand_family(i), fit.size, at, kInk, fit.text);
    note_layout_box(fmt::format("tile-label signature {}", i), at, ImVec2(at.x + fit.width, at.y + fit.height));
    dl->PopClipRect();
  }
}

// The button of the Image kind: white, text in dark grey.
bool picture_button(const char* text, ImVec2 at) {
  const ImVec2 ts = text_size(FontFamily::Proportional, 14, text);
  const ImVec2 size(ts.x + 28, 32);
  ImGui::SetCursorScreenPos(at);
  ImGui::InvisibleButton(text, size);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 max(at.x + size.x, at.y + size.y);
  dl->AddRectFilled(at, max, col(hovered ? Rgba{240, 240, 240, 255} : Rgba{255, 255, 255, 255}), 6);
  dl->AddRect(at, max, col({200, 200, 200, 255}), 6, 0, 1);
  paint_text(dl, FontFamily::Proportional, 14, ImVec2(at.x + 14, at.y + (32 - ts.y) / 2), {30, 30, 30, 255}, text);
  return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

void choose_picture(AppState& app, SigMaker& maker) {
  // No system dialog under automation, and no second one while the first is open; its answer is
  // taken up by sig_window_ui in a later frame.
  if (app.shared.automation_on || maker.picture_dialog) return;
  platform::OpenDialogRequest request;
  request.title = "Choose a Signature Image";
  request.filters = {{"Images", {"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "webp"}}};
  auto dialog = platform::FileDialog::open(request);
  if (dialog) maker.picture_dialog = std::shared_ptr<platform::FileDialog>(std::move(*dialog));
}

void image_pad(AppState& app, SigMaker& maker, ImVec2 min, ImVec2 max) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float left = min.x + 14, right = max.x - 14;
  const float cx = (min.x + max.x) / 2;
  // A pad shortened for a small window loses its margins first, then the picture's height.
  const bool short_pad = max.y - min.y < 150;
  float y = min.y + (short_pad ? 10 : 14);
  const char* button = "Choose Image…";
  if (!maker.picture) {
    if (!short_pad) y += 14;
    const char* text =
        maker.picture_failed
            ? "That picture couldn’t be read. Choose a PNG, JPEG or other image."
            : "Choose or drop a photo or scan of your signature. Its white background becomes transparent.";
    ImFont* font = family_font(FontFamily::Proportional, 14);
    const float wrap = right - left;
    const ImVec2 ts = font ? font->CalcTextSizeA(14, FLT_MAX, wrap, text) : ImVec2(0, 14);
    if (font) dl->AddText(font, 14, ImVec2(cx - ts.x / 2, y), col({110, 110, 110, 255}), text, nullptr, wrap);
    y += ts.y + (short_pad ? 8 : 12);
  } else {
    const RgbaPicture& p = *maker.picture->picture;
    // The 64 points cover the margins, the 8 point gap and the 32 point button. A pad of 160
    // leaves 96, cut to 86; the least pad of 96 leaves 32 for the picture.
    const float picture_h = std::clamp(max.y - min.y - 64, 20.0f, 86.0f);
    const FitBox box = fit_picture(ImVec2(left, y), ImVec2(right, y + picture_h), p.width, p.height);
    if (maker.picture->texture) dl->AddImage(maker.picture->texture.id(), box.min, box.max);
    y += picture_h + 8;
    button = "Choose Another…";
  }
  const float bw = text_size(FontFamily::Proportional, 14, button).x + 28;
  if (picture_button(button, ImVec2(cx - bw / 2, y))) choose_picture(app, maker);
}

void chooser_view(AppState& app, FillState& fill, const std::vector<Sig>& kept, bool dark) {
  const WindowColours& c = window_colours(dark);
  label("Signatures", FontFamily::Semibold, 15, c.title);
  label("Choose one, then click or tap where it goes.", FontFamily::Proportional, 13, c.subtitle);
  space(12);
  // 72 is a tile's 64 points and the 8 below it. Three tiles ask for 216; four would ask for 288
  // and get 280, and the child window scrolls.
  const float tiles_h = std::min(280.0f, static_cast<float>(kept.size()) * 72.0f);
  std::optional<Sig> clicked;
  if (ImGui::BeginChild("sig-tiles", ImVec2(ImGui::GetContentRegionAvail().x, std::max(tiles_h, 1.0f)), false)) {
    clicked = sig_tiles(app.shared.gui, kept, fill);
  }
  ImGui::EndChild();
  if (clicked) {
    fill_set_picked(fill, std::move(*clicked));
    fill.sig_window = SigWindow::Closed;
    fill.pending_status = "Click or tap where the signature goes.";
  }
  space(8);
  const float row_y = ImGui::GetCursorPosY();
  if (plain_button(nullptr, "Close", true).clicked) {
    fill.sig_window = SigWindow::Closed;
    // A delete question left open would otherwise still stand there when the chooser comes back.
    fill.pending_sig_delete.reset();
  }
  const char* make = "New Signature…";
  const float w = std::max(80.0f, text_size(FontFamily::Semibold, 14, make).x + 28);
  ImGui::SetCursorPos(ImVec2(ImGui::GetWindowContentRegionMax().x - w, row_y));
  if (accent_button(nullptr, make, true).clicked) {
    fill.sig_window = SigWindow::Maker;
    fill.pending_sig_delete.reset();
  }
}

// The pad's most and least height for a kind of signature.
float pad_most(SigKind kind) { return kind == SigKind::Type ? 96 : 160; }
float pad_least(SigKind kind) { return kind == SigKind::Type ? 56 : 96; }

// "Keep for next time" with its switch, at the cursor.
void keep_switch(SigMaker& maker, Rgba colour) {
  toggle_switch(maker.keep);
  ImGui::SameLine(0, 8);
  const char* keep = "Keep for next time";
  const ImVec2 ts = text_size(FontFamily::Proportional, 14, keep);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##keep-label", ImVec2(ts.x, std::max(ts.y, 24.0f)));
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) maker.keep = !maker.keep;
  paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14,
             ImVec2(at.x, at.y + (std::max(ts.y, 24.0f) - ts.y) / 2), colour, keep);
}

// The maker ends `room` points below the window's top. Where the whole layout does not
// fit so, it turns compact (the kinds beside the title, the switch in the button row)
// and its pad shortens, down to the least its content needs.
void maker_view(AppState& app, FillState& fill, bool any_kept, bool dark, float room) {
  const WindowColours& c = window_colours(dark);
  SigMaker& maker = fill.maker;
  // The height of everything but the pad, as the last frame of this kind and layout
  // measured it.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // Each kind and layout has its own height under its own id, in the storage of the current
  // window; 0 means not measured yet.
  const auto chrome_id = [&](bool compact) {
    return ImGui::GetID(fmt::format("##maker-chrome-{}-{}", static_cast<int>(maker.kind), compact).c_str());
  };
  const float full_chrome = storage->GetFloat(chrome_id(false), 0);
  // Judged by the full layout's height even while compact, and that figure is not written while
  // compact, so the layout doesn't flip from frame to frame. A Draw maker with 400 points of room
  // and 260 for everything but the pad has 140 left, under 160, and turns compact. Before a first
  // measurement the full layout is used.
  const bool compact = full_chrome > 0 && room - full_chrome < pad_most(maker.kind);
  const ImGuiID measured_id = chrome_id(compact);
  const float right = ImGui::GetWindowContentRegionMax().x;
  // In the order of SigKind, because the index picked is cast to it.
  const std::vector<std::string> kinds = {"Draw", "Type", "Image"};
  if (compact) {
    const float top = ImGui::GetCursorPosY();
    const ImVec2 ts = text_size(FontFamily::Semibold, 15, "New Signature");
    ImGui::SetCursorPosY(top + (32 - ts.y) / 2);
    label("New Signature", FontFamily::Semibold, 15, c.title);
    float kinds_w = 4;
    for (const std::string& k : kinds) kinds_w += text_size(FontFamily::Proportional, 14, k).x + 28;
    ImGui::SetCursorPos(ImVec2(right - kinds_w, top));
  } else {
    label("New Signature", FontFamily::Semibold, 15, c.title);
    space(10);
  }
  if (auto picked = segmented_control(kinds, static_cast<std::size_t>(maker.kind), 32))
    maker.kind = static_cast<SigKind>(*picked);
  space(10);
  const float width = 480;
  if (maker.kind == SigKind::Type) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ImGui::SetNextItemWidth(width);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The name takes the keys as the Type tab comes up (the tab picked, the window
    // opened on it).
    const ImGuiID drawn_id = ImGui::GetID("##sig-name-drawn");
    const int frame = ImGui::GetFrameCount();
    // The last frame that drew the field is stored: drawn in 120 and now in 300, 120 is not 299
    // and the field takes the keys; in 301 it matches and is left alone. This must come before
    // InputText, as it acts on the next item.
    if (storage->GetInt(drawn_id, -2) != frame - 1) ImGui::SetKeyboardFocusHere();
    storage->SetInt(drawn_id, frame);
    // Done before InputText, which would otherwise put the active field's old text back over the
    // new name.
    if (maker.name_set_outside) {
      maker.name_set_outside = false;
      take_up_name(ImGui::GetID("##sig-name"), maker.name);
    }
    if (ImGui::InputText("##sig-name", &maker.name)) {
      // The name is kept at the length a typed signature can be drawn with.
      if (maker.name.size() > kMaxTypedNameChars * 4) maker.name.resize(kMaxTypedNameChars * 4);
    }
    // The 8 points equal the frame padding pushed above, so the hint stands where the typing
    // begins.
    if (maker.name.empty())
      paint_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 14, ImVec2(at.x + 8, at.y + 8), c.hint,
                 "Your name");
    ImGui::PopStyleVar(2);
    space(8);
  }
  // What the measured height leaves of the room, within the kind's limits: for Type, 300 - 230
  // gives 70, and a first frame with 0 measured gives the most, 96. At the least height the window
  // may run past the room.
  const float pad_h =
      std::clamp(std::floor(room - storage->GetFloat(measured_id, 0)), pad_least(maker.kind), pad_most(maker.kind));
  const ImVec2 pmin = ImGui::GetCursorScreenPos(), pmax(pmin.x + width, pmin.y + pad_h);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(pmin, pmax, IM_COL32_WHITE, 10);
  dl->AddRect(pmin, pmax, col(c.border), 10, 0, 1);
  switch (maker.kind) {
    case SigKind::Draw: draw_pad(maker, pmin, pmax); break;
    case SigKind::Type: type_pad(maker, pmin, pmax, dark); break;
    case SigKind::Image: image_pad(app, maker, pmin, pmax); break;
  }
  ImGui::SetCursorScreenPos(ImVec2(pmin.x, pmax.y));
  space(12);
  if (!compact) {
    keep_switch(maker, c.title);
    space(12);
  }
  const float row_y = ImGui::GetCursorPosY();
  if (maker.kind == SigKind::Draw && plain_button(nullptr, "Clear", !maker.strokes.empty()).clicked)
    maker.strokes.clear();
  if (compact) {
    if (maker.kind == SigKind::Draw) ImGui::SameLine(0, 12);
    ImGui::SetCursorPosY(row_y + 2);
    keep_switch(maker, c.title);
  }
  bool ready = false;
  switch (maker.kind) {
    case SigKind::Draw: ready = !maker.strokes.empty(); break;
    // A typed name still being drawn keeps the button off, so a second press can't start another.
    case SigKind::Type: ready = !blank(maker.name) && !sig_handwriting_fonts().empty() && !maker.typed_drawing; break;
    case SigKind::Image: ready = maker.picture.has_value(); break;
  }
  const float use_w = std::max(80.0f, text_size(FontFamily::Semibold, 14, "Use Signature").x + 28);
  const float cancel_w = std::max(64.0f, text_size(FontFamily::Proportional, 14, "Cancel").x + 24);
  ImGui::SetCursorPos(ImVec2(right - use_w, row_y));
  if (accent_button(nullptr, "Use Signature", ready).clicked) sig_finish_new(app.shared, fill, false);
  note_layout_box("button Use Signature", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::SetCursorPos(ImVec2(right - use_w - 8 - cancel_w, row_y));
  // With none kept the chooser would show the maker again, so Cancel closes the window instead.
  if (plain_button(nullptr, "Cancel", true).clicked)
    fill.sig_window = any_kept ? SigWindow::Chooser : SigWindow::Closed;
  note_layout_box("button Cancel", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The furthest point the items reached, less the pad, plus the padding above and below: 400 of
  // content with a 160 pad and 20 of padding gives 280. The pad's own height drops out, so a
  // shortened pad measures the same. It has to follow the last item.
  storage->SetFloat(measured_id, window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y - pad_h +
                                     2 * ImGui::GetStyle().WindowPadding.y);
}

}  // namespace

float sig_window_left(float button_centre_x, float screen_min_x, float screen_max_x, float width) {
  // On a screen narrower than the window hi is raised to lo, since clamp needs lo <= hi. For a
  // screen from 0 to 1280, a width of 520 and a centre of 900, 852 is held to 752.
  const float lo = screen_min_x + 8, hi = std::max(screen_max_x - width - 8, screen_min_x + 8);
  const float x = std::clamp(button_centre_x - 48, lo, hi);
  return std::round(x * 32) / 32;
}

bool sig_window_take_drop(AppState& app, const std::vector<std::string>& paths) {
  Doc* doc = app.active_doc();
  // False leaves the drop to the caller. Just one image file is taken, and only while the maker is
  // showing for a document in fill mode.
  if (!doc || doc->mode != Mode::Fill || paths.size() != 1 || !is_image_path(paths[0])) return false;
  if (doc->fill.sig_window == SigWindow::Closed || !sig_window_shows_maker(doc->fill, !sig_list().empty()))
    return false;
  // The kind changes so that the picture is seen; true means the drop was taken, whether or not
  // the file can be read.
  doc->fill.maker.kind = SigKind::Image;
  sig_pick_picture(doc->fill.maker, app.shared.gui, paths[0]);
  return true;
}

// An open chooser with nothing kept has nothing to offer, so the maker takes its place, also after
// the last signature is deleted.
bool sig_window_shows_maker(const FillState& fill, bool any_kept) {
  return fill.sig_window == SigWindow::Maker || (fill.sig_window == SigWindow::Chooser && !any_kept);
}

void sig_window_ui(AppState& app, Doc& doc) {
  FillState& fill = doc.fill;
  // A picture chosen in the file dialog arrives here.
  if (fill.maker.picture_dialog) {
    // Polled before the check for a closed window, so a file chosen after closing still reaches
    // the maker.
    if (auto chosen = fill.maker.picture_dialog->poll()) {
      fill.maker.picture_dialog.reset();
      if (!chosen->empty()) sig_pick_picture(fill.maker, app.shared.gui, (*chosen)[0]);
    }
  }
  // A typed name drawn on the PDF thread after "Use Signature" finishes here; closed
  // meanwhile (Cancel, Esc), the window lets it go.
  if (fill.sig_window == SigWindow::Closed) {
    fill.maker.typed_drawing.reset();
    return;
  }
  sig_typed_poll(app.shared, fill);
  // The poll may have finished the signature and closed the window.
  if (fill.sig_window == SigWindow::Closed) return;
  // A copy, so a deletion among the tiles leaves this frame's loop alone.
  const std::vector<Sig> kept = sig_list();
  const bool maker = sig_window_shows_maker(fill, !kept.empty());
  const bool dark = widgets_dark();
  const WindowColours& c = window_colours(dark);
  const float width = maker ? 520 : 380;
  const ScreenRect& button = fill.sign_button_rect;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float bx = (button.min_x + button.max_x) / 2;
  const float x = sig_window_left(bx, vp->Pos.x, vp->Pos.x + vp->Size.x, width);
  const float y = std::round((button.max_y + 10) * 32) / 32;

  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // The window's fill, border and shadow are drawn below its content by hand.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoFocusOnAppearing;
  // The document's id gives each document its own ImGui window, with its own measured heights and
  // fields.
  std::string id = "##sig-window" + std::to_string(doc.file.id);
  ImVec2 wmin, wmax;
  if (ImGui::Begin(id.c_str(), nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    wmin = ImGui::GetWindowPos();
    wmax = ImVec2(wmin.x + ImGui::GetWindowSize().x, wmin.y + ImGui::GetWindowSize().y);
    // The notch is drawn on a channel beneath the window's content, over its border.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The content is drawn first, on channel 1, and the background later on channel 0; the merge
    // puts channel 0 beneath.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    ImGui::PushItemWidth(width - 40);
    // The last argument is the room from the window's top to 8 points above the viewport's bottom:
    // with the bottom at 800 and y at 90, 702.
    if (maker)
      maker_view(app, fill, !kept.empty(), dark, vp->Pos.y + vp->Size.y - 8 - y);
    else
      chooser_view(app, fill, kept, dark);
    ImGui::PopItemWidth();
    dl->ChannelsSetCurrent(0);
    // The shadow and the notch reach outside the window, whose own clip rectangle would cut them
    // off.
    dl->PushClipRectFullScreen();
    paint_soft_shadow(dl, wmin, wmax, SoftShadow{10, 28, 6, static_cast<float>(c.shadow) / 3.0f, 10});
    dl->AddRectFilled(wmin, wmax, col(c.fill), 10);
    dl->AddRect(wmin, wmax, col(c.border), 10, 0, 1);
    // The base lies 1.5 points below the window's top edge, which starts 10 below the button, so
    // the fill covers the border between the two sides and joins the window.
    const float tip_y = button.max_y + 1, base_y = button.max_y + 11.5f;
    dl->AddTriangleFilled(ImVec2(bx, tip_y), ImVec2(bx - 10, base_y), ImVec2(bx + 10, base_y), col(c.fill));
    dl->AddLine(ImVec2(bx - 10, base_y), ImVec2(bx, tip_y), col(c.border), 1);
    dl->AddLine(ImVec2(bx, tip_y), ImVec2(bx + 10, base_y), col(c.border), 1);
    dl->PopClipRect();
    dl->ChannelsMerge();
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);

  // A press outside the window and the Sign button closes it (not under automation).
  if (!app.shared.automation_on && fill.sig_window != SigWindow::Closed &&
      ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    // Uses the rectangle noted in this frame. A press on the Sign button is left to the button
    // itself.
    const ImVec2 m = ImGui::GetIO().MousePos;
    const bool in_window = m.x >= wmin.x && m.x <= wmax.x && m.y >= wmin.y && m.y <= wmax.y;
    const bool on_button = m.x >= button.min_x && m.x <= button.max_x && m.y >= button.min_y && m.y <= button.max_y;
    if (!in_window && !on_button) {
      fill.sig_window = SigWindow::Closed;
      fill.pending_sig_delete.reset();
    }
  }
}

}  // namespace norvane
