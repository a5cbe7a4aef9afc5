// What a document keeps for the Export panel: the open dialog and its selections, the
// measurement of the compressed copy, the page-image run in progress, and the file
// dialog that a copy or an image export waits on.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/expected.h"
#include "platform/file_dialog.h"

namespace norvane::core {
class KeptCompress;
}

namespace norvane {

// A whole PDF held in memory and shared by the measurement, a running job and a save.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One of the three ways to compress a copy.
struct CompressPreset {
  const char* name;
  const char* description;
  std::uint32_t max_ppi;
  std::uint32_t quality;
};

inline constexpr std::array<CompressPreset, 3> kCompressPresets{{
    {"Smallest", "Photos at 96 ppi: for screens and email", 96, 55},
    {"Balanced", "Photos at 150 ppi: good for reading and office printing", 150, 70},
    {"High quality", "Photos at 220 ppi: sharp prints", 220, 85},
}};

// What one measurement found: the size of the document's bytes and of their
// compressed copy with the preset.
struct CompressSizes {
  std::uint64_t source = 0;
  std::uint64_t compressed = 0;
  std::shared_ptr<const core::KeptCompress> kept;  // its new images, for the save
};
// The answer of one compress measurement, or the core's error text.
using CompressAnswer = Expected<CompressSizes>;

// The measurement of a document's compressed copies: one job answers each preset in
// turn. The sizes are kept, and each preset's new images in a temporary file.
struct CompressEstimate {
  std::optional<Receiver<CompressAnswer>> pending_reply;  // the measurement now running
  std::optional<std::string> error_text;                  // why the measurement stopped
  std::uint64_t source_version = 0;                       // the edit version measured
  std::uint64_t source_size = 0;
  std::array<std::optional<std::uint64_t>, 3> sizes;  // compressed size by preset index; none until known
  // The new images of each preset measured, which a save of the version measured writes
  // instead of compressing again.
  std::array<std::shared_ptr<const core::KeptCompress>, 3> kept;
  std::size_t next_preset = 0;  // 3: nothing more will be measured
};

enum class ExportDialog { Compress, Images, Password, Flatten };

// The answer of the open dialog in one frame.
struct ExportAction {
  enum class Kind { None, Cancel, SaveCompressed, ExportImages, SetPassword, RemovePassword, SaveFlattened };
  Kind kind = Kind::None;
  std::size_t preset = 0;  // SaveCompressed only

  bool operator==(const ExportAction&) const = default;
};

enum class ImageFileFormat { Png, Jpeg };

// What an image export writes.
struct ImageExportOptions {
  ImageFileFormat format = ImageFileFormat::Png;
  std::uint32_t resolution = 150;  // pixels per inch
  std::vector<std::uint64_t> pages;
};

// An image export in progress: one page job in flight at a time.
struct ImageExportRun {
  std::optional<Receiver<Expected<Done>>> answer;  // the page job in flight
  std::vector<std::uint64_t> pages;
  std::filesystem::path folder;
  std::string stem;
  std::uint64_t doc_id = 0;
  std::size_t done = 0;
  std::size_t written = 0;
  std::string first_failure;  // why the first page not written wasn't, as a sentence
  std::uint32_t resolution = 150;
  ImageFileFormat format = ImageFileFormat::Png;
};

// A file or folder dialog that an export step waits on, and the step it finishes.
struct ExportFileChoice {
  enum class Purpose { CompressedCopy, FlattenedCopy, ImageFolder };
  Purpose purpose = Purpose::CompressedCopy;
  std::size_t preset = 0;      // CompressedCopy
  ImageExportOptions options;  // ImageFolder
  std::unique_ptr<platform::FileDialog> dialog;
};

struct ExportState {
  std::optional<ExportDialog> export_dialog;
  std::string export_password;
  std::string export_password_again;
  std::size_t compress_preset = 1;
  std::size_t image_resolution = 1;  // 0: 72 ppi, 1: 150 ppi, 2: 300 ppi
  ImageFileFormat image_format = ImageFileFormat::Png;
  bool image_this_page = false;
  std::optional<CompressEstimate> compress_estimate;
  std::optional<ImageExportRun> image_export;
  std::optional<ExportFileChoice> file_choice;
  bool menu_open = false;
};

}  // namespace norvane
