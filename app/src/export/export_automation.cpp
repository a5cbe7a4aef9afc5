/*
 * Carries out the text commands that drive exporting without a person at the window.
 * export_automation_step matches the command, calls the same export functions on the document, and
 * answers with a wait, a failure or "not mine". Measuring and image export are polled here until
 * they end or time out, while saved copies report later through the callback from say_saved.
 */
#include "export/export_automation.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "app/app_state.h"
#include "export/compress.h"
#include "export/export_panel.h"
#include "export/flatten.h"
#include "export/page_images.h"
#include "export/password.h"

namespace norvane {

namespace {

// Unlike std::isspace this ignores the locale and accepts negative char values, as the bytes of
// UTF-8 text can be.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first `count` words of the text and the rest after them (spaces kept inside it).
std::pair<std::vector<std::string>, std::string> split_args(std::string_view text, std::size_t count) {
  std::vector<std::string> words;
  std::size_t i = 0;
  // With a count of 1, "2 /tmp/my copy.pdf" gives the word "2" and the rest "/tmp/my copy.pdf", so
  // paths may contain spaces.
  while (words.size() < count) {
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !is_space(text[end])) ++end;
    words.emplace_back(text.substr(i, end - i));
    i = end;
  }
  while (i < text.size() && is_space(text[i])) ++i;
  return {std::move(words), std::string(text.substr(i))};
}

// Success lets three frames pass before the next step; an empty text prints nothing.
std::optional<AutomationWait> reply(const std::string& text) {
  if (!text.empty()) automation_say(fmt::format("automation: {}", text));
  return Frames{3};
}

// The empty wait marks a failed command.
std::optional<AutomationWait> error(std::string_view cmd, const std::string& text) {
  automation_say(fmt::format("automation: {} failed: {}", cmd, text));
  return std::nullopt;
}

// What a saved copy's answer says once it comes, as reply() and error() say it.
TaskDone<std::string> say_saved(std::string_view cmd) {
  // The callback can run after the step has returned, so it owns a copy of the command's name.
  return [cmd = std::string(cmd)](AppShared&, Doc&, Expected<std::string> saved) {
    if (saved)
      reply(*saved);
    else
      error(cmd, saved.error());
  };
}

void start_and_wait(AppShared& app, Doc& doc) {
  compress_estimate_start(*app.worker, doc);
  compress_wait(*app.worker, doc);
}

}  // namespace

void automation_wait_export(AppShared& app, Doc& doc) {
  // Waits about five minutes at most (30000 times 10 ms). The second test skips the last sleep
  // once the poll has finished the export.
  for (int i = 0; i < 30000 && doc.exports.image_export; ++i) {
    export_images_poll(app, doc);
    if (!doc.exports.image_export) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<std::optional<AutomationWait>> export_automation_step(AppState& app, Doc& doc, std::string_view cmd,
                                                                    std::string_view rest) {
  AppShared& shared = app.shared;
  if (cmd == "protect") {
    if (password_length(rest) < 4) return error(cmd, kPasswordTooShort);
    export_set_password(doc, std::string(rest));
    return reply("protected");
  }
  if (cmd == "remove-password") {
    (void)export_remove_password(doc);
    return reply("password removed");
  }
  if (cmd == "print-sizes") {
    start_and_wait(shared, doc);
    // Starting leaves an estimate in place, new or existing, and polling never removes it, so this
    // is set even when measuring failed; presets without a size are left out below.
    const CompressEstimate& e = *doc.exports.compress_estimate;
    std::string text = fmt::format("sizes: original={}", e.source_size);
    for (std::size_t i = 0; i < kCompressPresets.size(); ++i) {
      if (e.sizes[i]) text += fmt::format(" {}={}", kCompressPresets[i].name, *e.sizes[i]);
    }
    return reply(text);
  }
  if (cmd == "export-panel") {
    if (rest == "compress") {
      export_open_dialog(shared, doc, ExportDialog::Compress);
      compress_wait(*shared.worker, doc);
    } else if (rest == "images") {
      export_open_dialog(shared, doc, ExportDialog::Images);
    } else if (rest == "password") {
      export_open_dialog(shared, doc, ExportDialog::Password);
    } else if (rest == "flatten") {
      export_open_dialog(shared, doc, ExportDialog::Flatten);
    } else {
      // Any other word, or none, closes the open dialog.
      doc.exports.export_dialog.reset();
    }
    return reply(std::string());
  }
  if (cmd == "flatten-save") {
    flatten_save_copy(shared, doc, std::filesystem::path(std::string(rest)), say_saved(cmd));
    return reply(std::string());
  }
  if (cmd == "compress-save") {
    auto [words, path] = split_args(rest, 1);
    // The first word is the preset: above 2 is 2 (High quality), no number is 1
    // (Balanced); the path is what follows it either way.
    const std::uint64_t asked = (words.empty() ? std::nullopt : automation_count(words[0])).value_or(1);
    // The limit is applied at 64 bits, before the cast could shorten a large number: 7 becomes 2.
    const auto preset = static_cast<std::size_t>(std::min<std::uint64_t>(asked, 2));
    // Saving refuses a preset without a size, so the measurement has to come first.
    start_and_wait(shared, doc);
    compress_save_copy(shared, doc, preset, std::filesystem::path(path), say_saved(cmd));
    return reply(std::string());
  }
  if (cmd == "export-images") {
    auto [words, folder] = split_args(rest, 2);
    ImageExportOptions options = export_image_options(doc);
    // Any first word but "jpg" or "jpeg", in lower case, means PNG.
    options.format =
        !words.empty() && (words[0] == "jpg" || words[0] == "jpeg") ? ImageFileFormat::Jpeg : ImageFileFormat::Png;
    options.resolution = 150;
    if (words.size() > 1) {
      auto n = automation_count(words[1]);
      // A second word has to be a number that fits 32 bits; with no second word 150 stands.
      if (!n || *n > 0xFFFFFFFFu) return error(cmd, "usage: export-images png | jpg <dots per inch> <folder>");
      options.resolution = static_cast<std::uint32_t>(*n);
    }
    auto started = export_images_start(shared, doc, std::move(options), std::filesystem::path(folder));
    if (!started) return error(cmd, started.error());
    automation_wait_export(shared, doc);
    // The export's outcome is read from the document's status line once the wait is over.
    return reply(doc.status ? doc.status->text : std::string());
  }
  // This empties the outer optional, meaning the command isn't one of these; error() fills the
  // outer one and leaves the inner one empty.
  return std::nullopt;
}

}  // namespace norvane
