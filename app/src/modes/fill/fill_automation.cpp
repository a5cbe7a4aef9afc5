/*
 * Matches a command word against a chain of cases and acts on the document's fill state, mostly
 * through the same functions that commit, place and sign. A reply goes back as a string, a failure
 * as an error, and an unhandled word as none. Words that need the form's fields return an empty
 * reply at once and print their outcome from a callback when the fields are in. Words that start a
 * placement first commit whatever is still being edited.
 */
#include "modes/fill/fill_automation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/text.h"
#include "documents/tabs.h"
#include "modes/fill/fill_form.h"
#include "modes/fill/fill_page.h"
#include "modes/fill/fill_place.h"
#include "modes/fill/sig_maker.h"
#include "modes/fill/sig_store.h"
#include "samples/sample.h"
#include "selftest/automation.h"
#include "selftest/automation_args.h"
#include "view/view_layout.h"

namespace norvane {

namespace {

// The answer of a "place-…" word given fewer numbers than it needs.
constexpr std::string_view kPlaceUsage = "usage: x y [page]";

// A number with at least one decimal: 72 as "72.0".
std::string with_decimal(float v) {
  // Formatting drops a zero fraction, so 72 comes out as "72" and gets ".0", while 0.5 stays as it
  // is. The "e" and "n" in the search keep the suffix off exponents, "inf" and "nan".
  std::string s = fmt::format("{}", v);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::optional<FillTool> tool_named(std::string_view name) {
  const std::string lower = ascii_lower(std::string(name));
  if (lower == "fill") return FillTool::Fill;
  if (lower == "text") return FillTool::Text;
  if (lower == "check") return FillTool::Check;
  if (lower == "date") return FillTool::Date;
  if (lower == "sign") return FillTool::Sign;
  return std::nullopt;
}

// The result is a view into the caller's text, so work that may run later has to copy it, as
// "edit-field" does with its name.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_white_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_white_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The page of a number after the point (from 1), else the page shown, within the
// document. The numbers are finite (automation_numbers_among).
std::uint64_t page_argument(const Doc& doc, const std::vector<float>& n, std::size_t index) {
  // The fraction is cut and the count moved to start at 0: 3.9 gives index 2, and 0 or -4 gives 0.
  // Testing for less than 1 first keeps the unsigned subtraction from wrapping. In a document of 5
  // pages, 9 becomes 8 and is then held to 4.
  std::uint64_t page = doc.view.current_page;
  if (n.size() > index) {
    const float v = std::trunc(n[index]);
    page = v < 1 ? 0 : static_cast<std::uint64_t>(v) - 1;
  }
  const std::size_t count = doc.file.page_count();
  return count == 0 ? 0 : std::min<std::uint64_t>(page, count - 1);
}

// A PDF point of the page as a displayed-page point.
Vec2 displayed_point(const Doc& doc, std::uint64_t page, float x, float y) {
  // Without an entry for the page there is no geometry to convert with, so the point passes
  // unchanged.
  if (page >= doc.file.info.pages.size()) return {x, y};
  return pdf_to_display(doc.file.info.pages[page], {x, y});
}

// The three commits of "commit"; true when a placed item was written.
bool commit_all(FillDocRef fill) {
  // All three run whatever the earlier ones did, and only the last one's result is returned.
  // "commit" therefore answers "committed" when typed text was written but no placed item was.
  fill_commit_field_text(fill);
  fill_commit_text(fill);
  return fill_commit_placed_item(fill);
}

// What the automation says of an answer that comes from the PDF thread, as it says a
// word's reply: "{text}", or "{word} failed: {error}".
FillDone<std::string> say_outcome(std::string_view word) {
  // The word is copied into the callback because the answer may come after the caller's text is
  // gone. An empty answer prints nothing.
  return [word = std::string(word)](FillDocRef, Expected<std::string> answer) {
    if (!answer)
      automation_say(fmt::format("automation: {} failed: {}", word, answer.error()));
    else if (!answer->empty())
      automation_say(fmt::format("automation: {}", *answer));
  };
}

void reset_maker(SigMaker& maker, SigKind kind) {
  // Replaces the whole maker, so strokes, a name or a picture left by earlier words can't carry
  // over into the new signature.
  maker = SigMaker{};
  maker.kind = kind;
}

}  // namespace

std::vector<std::string> fill_field_lines(const std::vector<FormField>& fields,
                                          const std::optional<FieldTyping>& typing) {
  std::vector<std::string> lines;
  for (const FormField& f : fields) {
    std::string options;
    for (const std::string& o : f.options) options += (options.empty() ? "" : ", ") + debug_quoted(o);
    // Pages are printed from 1, as the placing words take them; the annotation index in the typing
    // line below is printed as stored.
    lines.push_back(fmt::format("field p{} {} {} value={} checked={} options=[{}] rect=[{}, {}, {}, {}] size={}",
                                f.page + 1, f.name, form_field_kind_word(f.kind), debug_quoted(f.value), f.checked,
                                options, with_decimal(f.x0), with_decimal(f.y0), with_decimal(f.x1), with_decimal(f.y1),
                                f.size));
  }
  if (typing)
    lines.push_back(
        fmt::format("editing p{} annot {} text={}", typing->page + 1, typing->annot, debug_quoted(typing->text)));
  return lines;
}

std::string fill_open_sample_form(AppState& app) {
  // The reply tells that the opening was queued, not that the document is already open.
  app.shared.pending_actions.emplace_back(OpenNewDocument{sample_membership_form(), "Membership form", false});
  return "opened the sample form";
}

std::optional<Expected<std::string>> fill_automation_step(AppState& app, Doc& doc, std::string_view word,
                                                          std::string_view rest) {
  // Comes before the worker test because it needs neither the PDF thread nor the current document.
  if (word == "fill-sample-form") return fill_open_sample_form(app);
  // fill_doc_ref dereferences the worker, so this test has to stay ahead of it.
  if (!app.shared.worker) return std::nullopt;
  FillDocRef fill = fill_doc_ref(app.shared, doc);
  const std::string_view arg = trimmed(rest);

  if (word == "tool") {
    const auto tool = tool_named(arg);
    // An unknown tool name gets the same answer as the wrong mode: none, not a failure text.
    if (doc.mode != Mode::Fill || !tool) return std::nullopt;
    fill_commit_pending(fill, *tool);
    return fmt::format("tool {}", fill_tool_name(*tool));
  }
  if (word == "commit") return std::string(commit_all(fill) ? "placed" : "committed");
  if (word == "text-size") {
    // Annotate mode has a text size of its own.
    if (doc.mode != Mode::Fill) return std::nullopt;
    // Anything but "s" and "l", an empty argument included, selects the middle size, 1.
    doc.fill.text_size = arg == "s" ? 0 : arg == "l" ? 2 : 1;
    return std::string();
  }
  if (word == "place-check" || word == "place-date") {
    // The words that are numbers count, the others are left out.
    const auto numbers = automation_numbers_among(automation_words(rest));
    // Tested before commit_all, so a call with too few numbers leaves the pending edits as they
    // were.
    if (!numbers || numbers->size() < 2) return unexpected(std::string(kPlaceUsage));
    const std::vector<float>& n = *numbers;
    commit_all(fill);
    const std::uint64_t page = page_argument(doc, n, 2);
    const Vec2 d = displayed_point(doc, page, n[0], n[1]);
    if (word == "place-check")
      fill_add_check(app.shared.gui, doc.fill, page, d.x, d.y);
    else
      fill_add_date(doc.fill, page, d.x, d.y);
    return std::string("placing");
  }
  if (word == "place-signature") {
    const auto numbers = automation_numbers_among(automation_words(rest));
    if (!numbers || numbers->size() < 3) return unexpected(std::string(kPlaceUsage));
    const std::vector<float>& n = *numbers;
    commit_all(fill);
    // Signatures count from 0 but pages from 1: "place-signature 0 72 700 2" puts the first saved
    // one on page index 1. Raising negatives to 0 comes before the cast, since converting a
    // negative float such as -1 to an unsigned type is undefined.
    const auto index = static_cast<std::uint64_t>(std::max(std::trunc(n[0]), 0.0f));
    const std::vector<Sig> kept = sig_list();
    if (index >= kept.size()) return unexpected(fmt::format("no saved signature {}", index));
    const std::uint64_t page = page_argument(doc, n, 3);
    const Vec2 d = displayed_point(doc, page, n[1], n[2]);
    fill_start_signature(fill, kept[index], page, d.x, d.y);
    return std::string("placing");
  }
  if (word == "rotate-placement") {
    if (doc.fill.placed) placed_item_quarter_turn(*doc.fill.placed);
    return std::string();
  }
  if (word == "sign-popover") {
    // Only the first word decides. Without white space the search gives npos and substr keeps the
    // whole argument; an empty or unknown word opens the chooser.
    const std::string_view first = arg.substr(0, arg.find_first_of(" \t\n\r"));
    doc.fill.tool = FillTool::Sign;
    doc.fill.sig_window = first == "new" ? SigWindow::Maker : first == "close" ? SigWindow::Closed : SigWindow::Chooser;
    return std::string();
  }
  if (word == "sign-tab") {
    doc.fill.maker.kind = arg == "type" ? SigKind::Type : arg == "image" ? SigKind::Image : SigKind::Draw;
    return std::string();
  }
  if (word == "sign-name") {
    doc.fill.maker.name = std::string(arg);
    doc.fill.maker.name_set_outside = true;
    return std::string();
  }
  if (word == "sign-stroke") {
    // Replaces the strokes alone and leaves the maker's kind, so "sign-tab" has to select drawing
    // separately.
    doc.fill.maker.strokes = sig_sample_strokes();
    return std::string();
  }
  if (word == "sign-image") {
    doc.fill.maker.kind = SigKind::Image;
    sig_pick_picture(doc.fill.maker, app.shared.gui, std::filesystem::path(std::string(arg)));
    if (!doc.fill.maker.picture) return unexpected(std::string("couldn’t read the picture"));
    return std::string("picked");
  }
  if (word == "signature-typed") {
    reset_maker(doc.fill.maker, SigKind::Type);
    doc.fill.maker.name = std::string(arg);
    if (!sig_finish_new(app.shared, doc.fill)) return unexpected(std::string("couldn’t make the typed signature"));
    return std::string("typed signature saved");
  }
  if (word == "signature-drawn") {
    // The reset must come before the strokes are set, or it would erase them; sig_finish_new then
    // works from the filled maker.
    reset_maker(doc.fill.maker, SigKind::Draw);
    doc.fill.maker.strokes = sig_sample_strokes();
    if (!sig_finish_new(app.shared, doc.fill)) return unexpected(std::string("couldn’t make the drawn signature"));
    return std::string("drawn signature saved");
  }
  if (word == "sign-confirm-delete") {
    // The newest when no number is given.
    const std::uint64_t n = automation_count(arg).value_or(0);
    const std::vector<Sig> kept = sig_list();
    // Nothing is deleted here; the signature is only marked as pending, by its id and not its
    // place in the list. A number past the end, such as 3 with two saved, clears the mark.
    doc.fill.pending_sig_delete =
        n < kept.size() ? std::optional<std::string>(kept[n].id) : std::optional<std::string>();
    return std::string();
  }
  if (word == "fill-field") {
    // The first space ends the name, so "city New York" sets the field "city" to "New York", and a
    // name containing a space can't be reached by this word. Without a space the value is empty.
    const std::size_t space = arg.find(' ');
    const std::string_view name = trimmed(arg.substr(0, space));
    const std::string_view value = space == std::string_view::npos ? std::string_view() : trimmed(arg.substr(space));
    fill_set_field_by_name(fill, name, value, say_outcome(word));
    return std::string();
  }
  // The whole argument is the name here, spaces included, and the match is exact; of several
  // fields with that name the first is taken. The callback may run at once or after a read, so it
  // works on the FillDocRef handed to it, not on the outer one.
  if (word == "edit-field") {
    fill_with_fields(
        fill, [name = std::string(arg), say = say_outcome(word)](FillDocRef fill, FormFieldsRef fields) mutable {
          auto it = std::find_if(fields->begin(), fields->end(), [&](const FormField& f) { return f.name == name; });
          if (it == fields->end()) return say(fill, unexpected(fmt::format("no field named {}", name)));
          // A lone file has no owning document and so no view to scroll.
          if (fill.owner)
            scroll_rect_into_view(fill.owner->view, fill.file.info.pages, it->page, it->x0, it->y0, it->x1, it->y1);
          fill_begin_field(fill, WidgetRef{it->page, it->annot});
          say(fill, fmt::format("editing {}", name));
        });
    return std::string();
  }
  if (word == "print-fields") {
    fill_with_fields(fill, [](FillDocRef fill, FormFieldsRef fields) {
      // The typing state is read when the fields arrive, so the last line shows the text as it is
      // at printing time.
      for (const std::string& line : fill_field_lines(*fields, fill.fill.field_typing)) automation_say(line);
    });
    return std::string();
  }
  return std::nullopt;
}

}  // namespace norvane
