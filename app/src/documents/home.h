// The central area: the home screen when no tab is open, the password box of a locked
// file, or the page view of the active document.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvane {

struct AppState;

// One card of the home screen's recent list.
struct RecentCard {
  std::string path;    // the entry as stored
  std::string name;    // its file name
  std::string folder;  // its folder, below the home folder when inside it ("Home" for the home folder itself)
};

// At most 8 existing files of the recent list, newest first; missing files are passed
// over (and stay in the list). `home` is the user's home folder, when known.
std::vector<RecentCard> home_recent_cards(const std::vector<std::string>& recent,
                                          const std::optional<std::filesystem::path>& home);

// The home card's size in an area: per axis the smaller of the area less 32 and 760 × 480.
struct HomeCardSize {
  float width, height;
  float left_width;  // the part left of the divider
  float top_space;   // the space above the icon in the left column
};
HomeCardSize home_card_size(float area_width, float area_height);

void central_panel(AppState& app);

}  // namespace norvane
