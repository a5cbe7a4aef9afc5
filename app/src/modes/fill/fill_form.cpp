/*
 * Turns requests to change a form field into jobs for the document's engine, and turns their
 * answers into undo steps, status messages or callback results. A clicked field and a field set by
 * name take separate paths that meet in run_fill; they differ in how they report, the first to the
 * status line and the second to its callback. Typed text waits in doc.fill.field_typing until a
 * commit compares it with the value it started from. The functions at the end cancel or commit
 * whatever is open in doc.fill, in a fixed order.
 */
#include "modes/fill/fill_form.h"

#include <algorithm>

#include <fmt/format.h>

#include "modes/fill/fill_place.h"
#include "pdf/doc_calls.h"

namespace norvane {

namespace {

constexpr const char* kCantChange = "This field can’t be changed.";

// What a check box or radio button is asked to become.
enum class Wish { Toggle, Off, On };

// Words are compared exactly, letter case included. A value that isn't listed, the empty string
// among them, counts as On.
Wish check_wish(std::string_view value) {
  if (value == "toggle") return Wish::Toggle;
  if (value == "0" || value == "no" || value == "off" || value == "false") return Wish::Off;
  return Wish::On;
}

// A fill job's answer, with the page list read again after a done fill.
struct FillAnswer {
  FieldFillReply::Outcome outcome = FieldFillReply::Outcome::Done;
  std::string message;
  // Set only when the outcome is Done; take_fill relies on this to record nothing for the other
  // outcomes.
  std::optional<ChangeAnswer> change;
};

void run_fill(FillDocRef doc, FillFieldJob job, FillDone<FillAnswer> then) {
  // The id and page count are copied out here, so the job needs nothing of the document but these
  // and the engine it is handed.
  const std::uint64_t id = doc.file.id;
  const std::size_t old_count = doc.file.page_count();
  fill_task<FillAnswer>(
      doc, "Fill Form…",
      [job = std::move(job), id, old_count](Engine& engine) mutable -> Expected<FillAnswer> {
        Expected<FieldFillReply> reply = job(engine);
        // An error here means the job itself failed; a refusal is an ordinary reply that carries
        // its own outcome and message.
        if (!reply) return unexpected(std::move(reply.error()));
        FillAnswer answer{reply->outcome, std::move(reply->message), std::nullopt};
        if (reply->outcome == FieldFillReply::Outcome::Done)
          answer.change = change_answer(engine, id, std::move(reply->before), std::nullopt, old_count);
        return answer;
      },
      std::move(then));
}

// A done fill becomes the undo step "Fill Form".
void take_fill(FillDocRef doc, FillAnswer& answer) {
  // Moves the change out of the answer, so it may be called once for each answer.
  if (answer.change) take_change(doc.file, "Fill Form", std::move(*answer.change), std::nullopt);
}

}  // namespace

void fill_run_job(FillDocRef doc, FillFieldJob job) {
  run_fill(doc, std::move(job), [](FillDocRef doc, Expected<FillAnswer> answer) {
    if (!answer) {
      set_status(doc.status, answer.error());
      return;
    }
    take_fill(doc, *answer);
    if (answer->outcome == FieldFillReply::Outcome::Refused) set_status(doc.status, answer->message);
  });
}

// With no usable size of its own, a field 20 high gets 12.4, one 8 high is raised from 4.96 to 6,
// and one 40 high is cut from 24.8 to 14.
float fill_typing_size(const FormField& field) {
  if (field.size > 0.5f) return field.size;
  return std::clamp(0.62f * (field.y1 - field.y0), 6.0f, 14.0f);
}

void fill_begin_field(FillDocRef doc, WidgetRef widget) {
  fill_with_fields(doc, [widget](FillDocRef doc, FormFieldsRef fields) {
    // The widget is looked up in the current list; if it is no longer there, the click does
    // nothing.
    const FormField* f = fill_field_of(*fields, widget);
    if (!f) return;
    if (f->read_only) {
      set_status(doc.status, kCantChange);
      return;
    }
    switch (f->kind) {
      case FormFieldKind::Text:
        // The text and its start value begin equal, so leaving the box untouched writes nothing.
        // The last value asks for the keyboard in the box's first frame.
        doc.fill.field_typing =
            FieldTyping{f->value,     f->value,    f->page, f->annot, f->x0, f->y0, f->x1, f->y1, fill_typing_size(*f),
                        f->multiline, f->password, true};
        break;
      case FormFieldKind::CheckBox:
      case FormFieldKind::RadioButton: fill_run_job(doc, fill_toggle_job(f->page, f->annot, doc.file.id)); break;
      case FormFieldKind::ComboBox:
      case FormFieldKind::ListBox: doc.fill.choice_popup = widget; break;
      case FormFieldKind::Signature: {
        // With no signature picked yet, this click places nothing: it only switches to the Sign
        // tool and opens the chooser.
        if (!doc.fill.picked_sig) {
          doc.fill.tool = FillTool::Sign;
          doc.fill.sig_window = SigWindow::Chooser;
          break;
        }
        if (f->page >= doc.file.info.pages.size()) break;
        const PageInfo& page = doc.file.info.pages[f->page];
        // The midpoint of the two converted corners is the field's centre, whichever corner ends
        // up left or on top on a rotated page.
        const Vec2 a = pdf_to_display(page, {f->x0, f->y0}), b = pdf_to_display(page, {f->x1, f->y1});
        const Sig sig = *doc.fill.picked_sig;
        fill_start_signature(doc, sig, f->page, (a.x + b.x) / 2, (a.y + b.y) / 2);
        break;
      }
      case FormFieldKind::PushButton:
      case FormFieldKind::Other: break;
    }
  });
}

void fill_commit_field_text(FillDocRef doc) {
  // The typing is taken out of the state before the job starts, so a second commit finds nothing
  // and can't write the text twice. Moving from an optional leaves it engaged, hence the reset.
  std::optional<FieldTyping> typing = std::move(doc.fill.field_typing);
  doc.fill.field_typing.reset();
  if (!typing || typing->text == typing->start_value) return;
  fill_run_job(doc, fill_text_job(typing->text, typing->page, typing->annot, doc.file.id));
}

namespace {

// The fill by name of the field found.
void set_field_by_name(FillDocRef doc, const FormField& f, const std::string& name, const std::string& value,
                       FillDone<std::string> then) {
  // A field the person can't change can't be changed by name either.
  if (f.read_only) return then(doc, unexpected(std::string(kCantChange)));

  FieldInput input;
  std::string already;  // what the field holds when a fill leaves it as it was
  switch (f.kind) {
    case FormFieldKind::CheckBox:
    case FormFieldKind::RadioButton: {
      const Wish wish = check_wish(value);
      // Value "on" for a checked box gives true == true and is answered here; "off" gives false ==
      // true and goes on to the click. A toggle skips the test.
      if (wish != Wish::Toggle && (wish == Wish::On) == f.checked)
        return then(doc, fmt::format("{} already {}", name, f.checked ? "on" : "off"));
      // A click flips the state, so it gives the wanted one only because the test above has ruled
      // out a field that already has it.
      input = FieldInput::click();
      break;
    }
    case FormFieldKind::Text:
      input = FieldInput::text(value);
      // An equal text is still sent to the job; this only prepares the wording for an Unchanged
      // answer.
      if (f.value == value) already = debug_quoted(f.value);
      break;
    case FormFieldKind::ComboBox:
    case FormFieldKind::ListBox: {
      // The label must match exactly, and the first of several equal labels wins.
      auto opt = std::find(f.options.begin(), f.options.end(), value);
      if (opt == f.options.end()) return then(doc, unexpected(fmt::format("{} has no option {}", name, value)));
      const auto index = static_cast<std::uint64_t>(opt - f.options.begin());
      input = FieldInput::choice(static_cast<std::uint32_t>(index));
      if (f.selected == index) already = *opt;
      break;
    }
    case FormFieldKind::PushButton:
    case FormFieldKind::Signature:
    case FormFieldKind::Other: return then(doc, unexpected(fmt::format("{} can’t be filled", name)));
  }

  run_fill(doc, fill_named_field_job(std::move(input), f.page, f.annot, doc.file.id),
           [name, already = std::move(already), then = std::move(then)](FillDocRef doc,
                                                                        Expected<FillAnswer> answer) mutable {
             if (!answer) return then(doc, unexpected(std::move(answer.error())));
             switch (answer->outcome) {
               case FieldFillReply::Outcome::Refused: return then(doc, unexpected(std::move(answer->message)));
               // An unchanged field counts as success only when it was known beforehand to hold
               // the value; otherwise the caller hears that it can't be changed.
               case FieldFillReply::Outcome::Unchanged:
                 // Nothing was written: no undo step, the document stays as it was.
                 if (already.empty()) return then(doc, unexpected(std::string(kCantChange)));
                 return then(doc, fmt::format("{} already {}", name, already));
               case FieldFillReply::Outcome::Done: break;
             }
             // The undo step is recorded before the caller is told, so the callback finds the
             // change already taken.
             take_fill(doc, *answer);
             then(doc, fmt::format("filled {}", name));
           });
}

}  // namespace

void fill_set_field_by_name(FillDocRef doc, std::string_view name_in, std::string_view value_in,
                            FillDone<std::string> then) {
  // The name and value are copied because the caller's views may be gone by the time the field
  // list arrives.
  fill_with_fields(doc, [name = std::string(name_in), value = std::string(value_in), then = std::move(then)](
                            FillDocRef doc, FormFieldsRef fields) mutable {
    auto it = std::find_if(fields->begin(), fields->end(), [&](const FormField& f) { return f.name == name; });
    if (it == fields->end()) return then(doc, unexpected(fmt::format("no field named {}", name)));
    set_field_by_name(doc, *it, name, value, std::move(then));
  });
}

// Each call ends at most one thing: with the signature window open over a placed item, the first
// Esc closes the window and the second drops the item.
bool fill_escape(FillState& fill) {
  if (fill.sig_window != SigWindow::Closed) {
    fill.sig_window = SigWindow::Closed;
    fill.pending_sig_delete.reset();
    return true;
  }
  if (fill.choice_popup) {
    fill.choice_popup.reset();
    return true;
  }
  if (fill.field_typing) {
    fill.field_typing.reset();
    return true;
  }
  if (fill.text_box) {
    fill.text_box.reset();
    return true;
  }
  if (fill.placed) {
    fill.placed.reset();
    return true;
  }
  if (fill.picked_sig && fill.tool == FillTool::Sign) {
    fill_set_picked(fill, std::nullopt);
    return true;
  }
  return false;
}

void fill_commit_pending(FillDocRef doc, FillTool tool) {
  // The commits come before the tool changes, so what was begun with the old tool is finished
  // first.
  fill_commit_field_text(doc);
  fill_commit_text(doc);
  if (doc.fill.placed) fill_commit_placed_item(doc);
  doc.fill.choice_popup.reset();
  doc.fill.tool = tool;
  // Entering Sign with a signature picked and the list not empty leaves the window as it was.
  if (tool != FillTool::Sign) {
    doc.fill.sig_window = SigWindow::Closed;
  } else if (!doc.fill.picked_sig || sig_list().empty()) {
    doc.fill.sig_window = SigWindow::Chooser;
  }
}

void fill_commit_pending_edit(FillDocRef doc) {
  // Same commit order as fill_commit_pending, but the tool is left alone, so work can go on with
  // it afterwards.
  fill_commit_field_text(doc);
  fill_commit_text(doc);
  fill_commit_placed_item(doc);
  doc.fill.sig_window = SigWindow::Closed;
  doc.fill.maker.typed_drawing.reset();  // a typed name still drawing goes with its window
  doc.fill.choice_popup.reset();
  doc.fill.pending_sig_delete.reset();
}

}  // namespace norvane
