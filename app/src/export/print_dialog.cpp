/*
 * Runs the Print command as state kept in the document and advanced once per frame, so nothing
 * here waits for a printer list or a file name. print_with_dialog creates the PrintDialog and
 * starts the printer query; print_dialog_ui collects that answer, draws the card and turns its
 * fields into a PrintChoice. A chosen printer goes straight to print_confirm, while Print to PDF
 * first takes a detour through the system's save dialog. print_confirm opens the device and hands
 * the page list and the open printer document to the print run.
 */
#include "export/print_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "app/app_state.h"
#include "documents/dialogs.h"
#include "documents/opening.h"
#include "export/print_run.h"
#include "export/write_copy.h"
#include "pdf/combine.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

constexpr const char* kCantPrint = "Can’t print";

std::string doc_name(const Doc& doc) { return doc.file.name.empty() ? std::string("Untitled") : doc.file.name; }

// The print service is asked on a thread of its own: it may take as long as the
// service does to answer.
Receiver<std::vector<platform::PrinterInfo>> ask_printers(AppShared& app) {
  auto [tx, rx] = make_channel<std::vector<platform::PrinterInfo>>();
  // Copied out of the app before the thread starts, so the detached thread keeps no reference to
  // AppShared. Without a window the function stays empty and is not called.
  std::function<void()> wake = app.gui ? app.gui->waker() : std::function<void()>();
  std::thread([tx = std::move(tx), wake]() mutable {
    tx.send(platform::list_printers());
    tx.close();
    // Woken after the send, so the frame this causes finds the list already in the channel.
    if (wake) wake();
  }).detach();
  return std::move(rx);
}

// Starts the save dialog and returns at once; print_dialog_ui picks up the answer in a later
// frame. The choice is parked in the dialog only when the save dialog did start, so after a
// failure the print dialog is still up and usable.
void ask_output_file(AppState& app, Doc& doc, PrintDialog& dialog, PrintChoice choice) {
  platform::SaveDialogRequest request;
  request.title = "Print to PDF";
  request.filters = {platform::FileFilter{"PDF", {"pdf"}}};
  std::optional<std::filesystem::path> folder;
  if (doc.file.path) folder = doc.file.path->parent_path();
  request.default_name = print_to_pdf_proposal(app.tabs, folder, doc_name(doc));
  if (folder) request.folder = folder->string();
  auto opened = platform::FileDialog::save(request);
  if (!opened) {
    show_error_notice(app, kCantPrint,
                      fmt::format("The save dialog couldn’t be shown: {} couldn’t be started: {}",
                                  platform::file_dialog_program(), opened.error()));
    return;
  }
  dialog.save_dialog = std::move(*opened);
  dialog.pending = std::move(choice);
}

void dialog_content(PrintDialog& d, std::uint64_t limit) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  ImGui::TextUnformatted("Printer");
  if (d.listing) ImGui::TextDisabled("Looking for printers…");
  // Runs one past the printers: with two of them, rows 0 and 1 are printers and row 2 is Print to
  // PDF. While the list is still being fetched, Print to PDF is the only row, at index 0.
  for (std::size_t i = 0; i <= d.printers.size(); ++i) {
    const std::string label = i < d.printers.size() ? d.printers[i].label : std::string(platform::kPrintToPdf);
    // The row number goes into the ImGui ID, so two printers with the same label remain separate
    // buttons.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::RadioButton(label.c_str(), d.chosen == i)) d.chosen = i;
    ImGui::PopID();
  }
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::TextUnformatted("Pages");
  if (ImGui::RadioButton("All", !d.some_pages)) d.some_pages = false;
  ImGui::SameLine();
  if (ImGui::RadioButton("From", d.some_pages)) d.some_pages = true;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  // Editing either number also selects the page range, so a typed range isn't ignored because
  // “All” was still chosen.
  if (ImGui::InputInt("##from", &d.from, 0, 0)) d.some_pages = true;
  ImGui::SameLine();
  ImGui::TextUnformatted("to");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  if (ImGui::InputInt("##to", &d.to, 0, 0)) d.some_pages = true;
  d.from = std::clamp(d.from, 1, static_cast<int>(limit));
  d.to = std::clamp(d.to, 1, static_cast<int>(limit));
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::TextUnformatted("Copies");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  ImGui::InputInt("##copies", &d.copies, 0, 0);
  d.copies = std::clamp(d.copies, 1, 999);
  ImGui::SameLine();
  ImGui::Checkbox("Collate", &d.collate);
  ImGui::PopStyleVar();
}

}  // namespace

void print_with_dialog(AppState& app, Doc& doc) {
  if (doc.print_run) {
    set_status(doc.status, "Printing… Wait for it to finish.");
    return;
  }
  if (app.shared.automation_on) {
    set_status(doc.status, "Printing needs the print dialog (use print-to in scripts).");
    return;
  }
  if (doc.print_dialog) return;  // already up
  PrintDialog d;
  d.listing.emplace(ask_printers(app.shared));
  // The range is preset to everything that can be printed: from keeps its default of 1 and to gets
  // the page limit.
  d.to = static_cast<int>(print_page_limit(doc.file.page_count()));
  doc.print_dialog.emplace(std::move(d));
  if (app.shared.gui) app.shared.gui->request_repaint();
}

void print_confirm(AppState& app, Doc& doc, const PrintChoice& choice) {
  // Tested here as well as in print_with_dialog, because this function can be called without the
  // dialog and a document has one print run at a time.
  if (doc.print_run) {
    set_status(doc.status, "Printing… Wait for it to finish.");
    return;
  }
  const std::uint64_t count = doc.file.page_count();
  std::vector<std::uint64_t> pages =
      print_page_list(count, print_page_limit(count), choice.range, choice.copies, choice.collate);
  const Paper paper = locale_paper();
  std::unique_ptr<platform::PrintDevice> device;
  if (choice.printer) {
    platform::OpenedPrinter opened = platform::cups_printer(*choice.printer, paper.width, paper.height);
    if (!opened.device) {
      show_error_notice(app, kCantPrint, opened.error);
      return;
    }
    device = std::move(opened.device);
  } else {
    // Asked before the PDF device is made, so a refused output path ends the print with the notice
    // and no device.
    if (auto refused = print_file_refusal(app.tabs, choice.output)) {
      show_error_notice(app, kCantPrint, *refused);
      return;
    }
    device = platform::pdf_file_printer(paper.width, paper.height, choice.output);
  }
  auto guard = print_start_doc(std::move(device), true, doc_name(doc));
  if (!guard) {
    show_error_notice(app, kCantPrint, guard.error());
    return;
  }
  // Ownership of the printer document passes to the run here. On the earlier returns no document
  // is open, so there is nothing to undo.
  print_run_start(doc, std::move(pages), std::move(*guard));
  set_status(doc.status, "Printing…");
  if (app.shared.gui) app.shared.gui->request_repaint();
}

void print_dialog_ui(AppState& app) {
  Doc* doc = app.active_doc();
  if (!doc || !doc->print_dialog) return;
  PrintDialog& d = *doc->print_dialog;
  // Anything but Empty ends the wait. If the channel closed without a list, printers stays empty
  // and Print to PDF is what remains to choose.
  if (d.listing) {
    std::optional<std::vector<platform::PrinterInfo>> got;
    // Still asking: the asking thread wakes the window when the list comes.
    if (d.listing->try_recv(got) != Poll::Empty) {
      if (got) d.printers = std::move(*got);
      d.listing.reset();
      d.chosen = 0;  // the default printer, or Print to PDF when there is none
    }
  }

  // Print to PDF asks for its file first; the print starts when it is answered.
  if (d.save_dialog) {
    const std::optional<std::vector<std::string>> chosen = take_dialog_answer(d.save_dialog);
    // As long as the file dialog is open the function stops here, so the print card isn't drawn
    // behind it.
    if (!chosen) return;
    d.save_dialog.reset();
    if (chosen->empty()) return;  // back to the print dialog
    // Moved out before print_dialog is reset below: d refers into that object and is dangling
    // afterwards.
    PrintChoice choice = std::move(d.pending);
    choice.output = chosen->front();
    // A name typed as “report” becomes “report.pdf”; one with an extension of its own, such as
    // “report.txt”, is kept.
    if (choice.output.extension().empty()) choice.output += ".pdf";
    doc->print_dialog.reset();
    print_confirm(app, *doc, choice);
    return;
  }

  const std::uint64_t limit = print_page_limit(doc->file.page_count());
  bool print = false, cancel = false;
  const bool dark = widgets_dark();
  CardResult card = show_card("print", true, [&] {
    dialog_frame(
        420, "Print", "", dialog_title_colour(dark), dialog_text_colour(dark), [&] { dialog_content(d, limit); },
        [&] {
          const ActionRow row = cancel_action_row("Print");
          cancel = row.cancel;
          print = row.action;
        });
  });
  if (cancel || card.close_request) {
    doc->print_dialog.reset();
    return;
  }
  if (!print) return;
  PrintChoice choice;
  // An index equal to printers.size() leaves printer empty, which is how PrintChoice says Print to
  // PDF.
  if (d.chosen < d.printers.size()) choice.printer = d.printers[d.chosen].name;
  if (d.some_pages) choice.range = std::make_pair(static_cast<std::uint64_t>(d.from), static_cast<std::uint64_t>(d.to));
  choice.copies = static_cast<std::uint64_t>(d.copies);
  choice.collate = d.collate;
  if (!choice.printer) {
    // The print dialog is kept while the file is asked for, so cancelling the save dialog brings
    // it back with its settings unchanged.
    ask_output_file(app, *doc, d, std::move(choice));
    return;
  }
  doc->print_dialog.reset();
  print_confirm(app, *doc, choice);
}

}  // namespace norvane
