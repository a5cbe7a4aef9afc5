/*
 * Ends the placing of an item from the keyboard: deletion comes first and drops it, otherwise a
 * plain Enter commits it.
 */
#include "modes/fill/fill_keys.h"

#include <SDL.h>

#include "app/app_state.h"
#include "documents/tabs.h"
#include "modes/fill/fill_page.h"
#include "modes/fill/fill_place.h"
#include "ui/frame_keys.h"

namespace norvane {

void fill_placing_keys(FrameKeys& keys, AppShared& shared, Doc& doc, bool delete_pressed) {
  if (!doc.fill.placed) return;
  if (delete_pressed) {
    doc.fill.placed.reset();
    return;
  }
  // Enter is taken before the worker is checked, so it is used up even without one.
  if ((keys.take(KeyBinding{SDL_SCANCODE_RETURN, false, false, false}) ||
       keys.take(KeyBinding{SDL_SCANCODE_KP_ENTER, false, false, false})) &&
      shared.worker)
    fill_commit_placed_item(fill_doc_ref(shared, doc));
}

}  // namespace norvane
