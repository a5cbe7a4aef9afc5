// The Print command: Norvane's own print dialog over the system's printers and the
// built-in "Print to PDF", drawn in the window (it never holds the frame loop up), and
// its confirm step, which opens the printer document and starts the print run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "platform/file_dialog.h"
#include "platform/print_device.h"

namespace norvane {

struct AppState;
struct Doc;

// What the person chose in the dialog.
struct PrintChoice {
  std::optional<std::string> printer;                            // a queue of the print service; none: Print to PDF
  std::filesystem::path output;                                  // Print to PDF's file
  std::optional<std::pair<std::uint64_t, std::uint64_t>> range;  // 1-based; none: all pages
  std::uint64_t copies = 1;
  bool collate = true;
};

// The dialog while it is up (one per document).
struct PrintDialog {
  std::optional<Receiver<std::vector<platform::PrinterInfo>>> listing;  // while the service is asked
  std::vector<platform::PrinterInfo> printers;                          // Print to PDF follows them
  std::size_t chosen = 0;                                               // printers.size() means Print to PDF
  bool some_pages = false;
  int from = 1, to = 1, copies = 1;
  bool collate = true;
  std::unique_ptr<platform::FileDialog> save_dialog;  // Print to PDF's file name
  PrintChoice pending;                                // the choice waiting for that name
};

// The Print command of the Menu, Ctrl+P and the Export panel.
void print_with_dialog(AppState& app, Doc& doc);

// The confirm step: opens the chosen printer and starts printing the chosen pages.
// Reports through the status line and the error notice, as the Print command does.
void print_confirm(AppState& app, Doc& doc, const PrintChoice& choice);

// Draws the active document's print dialog and serves its buttons; every frame.
void print_dialog_ui(AppState& app);

}  // namespace norvane
