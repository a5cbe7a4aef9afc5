#include "modes/fill/sig_maker.h"

#include "app/app_state.h"
#include "app/notice.h"
#include "base/text.h"
#include "modes/fill/fill_place.h"
#include "modes/fill/sig_store.h"
#include "pdf/sig_typed_job.h"
#include "platform/fd_io.h"

namespace norvane {

namespace {

// White space of the Unicode set beyond ASCII, as UTF-8.
constexpr std::string_view kWideSpaces[] = {"\u00A0", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
                                            "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
                                            "\u202F", "\u205F", "\u3000", "\u0085", "\u1680"};

// The length of the white space at the front (or the back) of the text, 0 for none.
std::size_t space_at(std::string_view t, bool back) {
  if (t.empty()) return 0;
  if (is_white_space(static_cast<unsigned char>(back ? t.back() : t.front()))) return 1;
  for (std::string_view w : kWideSpaces) {
    if (t.size() < w.size()) continue;
    if ((back ? t.substr(t.size() - w.size()) : t.substr(0, w.size())) == w) return w.size();
  }
  return 0;
}

std::string trimmed_name(std::string_view s) {
  while (std::size_t n = space_at(s, false)) s.remove_prefix(n);
  while (std::size_t n = space_at(s, true)) s.remove_suffix(n);
  return std::string(s);
}

}  // namespace

const std::vector<platform::HandwritingFont>& sig_handwriting_fonts() { return platform::handwriting_fonts(); }

namespace {

// The job that draws the name in the font file; none when the name is blank or the file
// can't be read.
std::optional<SigTypedJob> typed_job(std::string_view name, const std::filesystem::path& font_file) {
  std::string text = trimmed_name(name);
  if (text.empty()) return std::nullopt;
  auto font = platform::read_regular_file(font_file);
  if (!font) return std::nullopt;
  return SigTypedJob{std::move(text), std::move(*font)};
}

std::optional<RgbaPicture> inked(std::optional<RgbaPicture> drawn) {
  if (!drawn) return std::nullopt;
  return sig_trim_to_ink(std::move(*drawn), 6);
}

}  // namespace

std::optional<RgbaPicture> sig_render_typed(PdfWorker& worker, std::string_view name,
                                            const std::filesystem::path& font_file) {
  std::optional<SigTypedJob> job = typed_job(name, font_file);
  if (!job) return std::nullopt;
  return inked(worker_call_sync(worker, std::move(*job)));
}

void sig_pick_picture(SigMaker& maker, Gui* gui, const std::filesystem::path& path) {
  auto picture = sig_load_picture(path);
  maker.picture.reset();
  if (!picture) {
    maker.picture_failed = true;
    return;
  }
  auto shared = std::make_shared<const RgbaPicture>(std::move(*picture));
  maker.picture = SigTexture{picture_texture(gui, "sig-picked", *shared), shared};
  maker.picture_failed = false;
}

namespace {

// "Use Signature" with the picture made of the maker's input.
bool finish_with(AppShared& app, FillState& fill, std::optional<RgbaPicture> picture) {
  SigMaker& maker = fill.maker;
  if (!picture) return false;
  auto sig = sig_save(*picture, sig_kind_word(maker.kind), maker.keep);
  if (!sig) {
    show_error_notice(app, "Couldn’t Save the Signature", "The signatures folder couldn’t be written.");
    return false;
  }
  fill_set_picked(fill, std::move(*sig));
  fill.sig_window = SigWindow::Closed;
  fill.tool = FillTool::Sign;
  fill.pending_status = "Click or tap where the signature goes.";
  std::string name = std::move(maker.name);
  maker = SigMaker{};
  maker.name = std::move(name);
  return true;
}

}  // namespace

bool sig_finish_new(AppShared& app, FillState& fill, bool wait) {
  SigMaker& maker = fill.maker;
  std::optional<RgbaPicture> picture;
  switch (maker.kind) {
    case SigKind::Draw: picture = sig_strokes_to_image(maker.strokes, kInkRgb[0], kInkRgb[1], kInkRgb[2], 3.0f); break;
    case SigKind::Type: {
      const auto& fonts = sig_handwriting_fonts();
      if (fonts.empty() || !app.worker || maker.typed_drawing) return false;
      const auto& font = fonts[maker.font < fonts.size() ? maker.font : 0];
      if (wait) {
        picture = sig_render_typed(*app.worker, maker.name, font.path);
        break;
      }
      // The PDF thread may be busy with a document's work: the window goes on meanwhile.
      std::optional<SigTypedJob> job = typed_job(maker.name, font.path);
      if (!job) return false;
      maker.typed_drawing = worker_submit_async(*app.worker, std::move(*job));
      return true;
    }
    case SigKind::Image:
      if (maker.picture) picture = *maker.picture->picture;
      break;
  }
  return finish_with(app, fill, std::move(picture));
}

void sig_typed_poll(AppShared& app, FillState& fill) {
  SigMaker& maker = fill.maker;
  if (!maker.typed_drawing) return;
  std::optional<std::optional<RgbaPicture>> got;
  if (maker.typed_drawing->try_recv(got) == Poll::Empty) return;
  maker.typed_drawing.reset();
  // Nothing drawn (PDFium failed, or the thread stopped) leaves the window as it was.
  (void)finish_with(app, fill, got ? inked(std::move(*got)) : std::nullopt);
}

}  // namespace norvane
