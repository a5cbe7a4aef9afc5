// Pictures on the pages in Edit mode: adding one from a file (also dropped on the
// window), moving or resizing the selected one, turning it a quarter and deleting it.
// Each is one batch of the core, one undo step, and leaves the changed picture
// selected again.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modes/edit/image_geometry.h"

namespace norvane {

struct AppShared;
struct Doc;

// Puts the picture file on the page: centred on the point given (page points) or on the
// page, the width given or the default size. The error text, when it failed.
std::optional<std::string> edit_add_image(AppShared& app, Doc& doc, const std::filesystem::path& path,
                                          std::uint64_t page, std::optional<std::array<double, 2>> centre,
                                          std::optional<double> width);

// A picture file dropped on the window: on the page under the drop point (screen
// points), else centred on the current page. An error goes to the status line.
void edit_drop_image(AppShared& app, Doc& doc, const std::filesystem::path& path,
                     std::optional<std::array<float, 2>> drop);

// Applies the selection's live box (after a drag). An error goes to the status line.
void edit_move_resize_image(AppShared& app, Doc& doc);
void edit_rotate_image(AppShared& app, Doc& doc);
void edit_delete_image(AppShared& app, Doc& doc);

// Selects the image of the page whose box matches `box` within a point (the highest
// draw index of equals), or nothing. In the window, a page whose objects are still
// being listed is looked at again by edit_reselect_poll on later frames.
void edit_reselect_image(AppShared& app, Doc& doc, std::uint64_t page, const PlaceBox& box);
// Makes the selection that waited for its page's objects, once they are in.
void edit_reselect_poll(AppShared& app, Doc& doc);

// The draw index and box of every image of the page.
std::vector<std::pair<std::uint64_t, PlaceBox>> edit_page_images(AppShared& app, Doc& doc, std::uint64_t page);

}  // namespace norvane
