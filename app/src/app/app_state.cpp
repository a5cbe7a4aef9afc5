/*
 * Finds the active document; an active_tab past the end, such as 0 with no tabs open, gives null
 * instead of an out-of-range read.
 */
#include "app/app_state.h"

namespace norvane {

Doc* AppState::active_doc() {
  if (active_tab >= tabs.size()) return nullptr;
  return tab_doc(tabs[active_tab]);
}

}  // namespace norvane
