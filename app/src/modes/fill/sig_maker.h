// Making a new signature from the maker's input: a drawn signature from its strokes, a
// typed name drawn in a handwriting face on the PDF thread, or a chosen picture; kept
// or used once, and picked for placing.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "modes/fill/fill_state.h"
#include "pdf/worker.h"
#include "platform/handwriting_fonts.h"

namespace norvane {

struct AppShared;

// The handwriting faces of typed signatures, in their order; may be empty.
const std::vector<platform::HandwritingFont>& sig_handwriting_fonts();

// The name (trimmed) drawn in the font file, cut to the ink; none when the name is
// blank or longer than 200 characters, the file can't be read or PDFium fails. Waits
// for the PDF thread.
std::optional<RgbaPicture> sig_render_typed(PdfWorker& worker, std::string_view name,
                                            const std::filesystem::path& font_file);

// Loads a picture for the maker: on success it becomes the maker's picture, else the
// maker shows that it couldn't be read.
void sig_pick_picture(SigMaker& maker, Gui* gui, const std::filesystem::path& path);

// "Use Signature": the picture from the maker's input, saved (kept or once), picked,
// the window closed and the tool set to Sign; the maker starts afresh but keeps the
// name. False when no picture came of the input or it couldn't be saved (then the
// error notice says so and the input stays). In the window (`wait` false) a typed name
// is drawn on the PDF thread while the window goes on (SigMaker::typed_drawing): true
// once it is asked for, and sig_typed_poll finishes.
bool sig_finish_new(AppShared& app, FillState& fill, bool wait = true);
// Finishes "Use Signature" once the typed name drawn on the PDF thread is in; called
// every frame the signature window shows. Nothing while there is none or it isn't in.
void sig_typed_poll(AppShared& app, FillState& fill);

}  // namespace norvane
