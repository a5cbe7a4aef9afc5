/*
 * Deletes the selected markup if asked, then chooses a tool for each tool letter taken this frame;
 * with several, the last in tool order wins.
 */
#include "modes/annotate/annotate_keys.h"

#include <SDL.h>

#include "app/app_state.h"
#include "modes/annotate/editing.h"

namespace norvane {

void annotate_mode_keys(FrameKeys& keys, AppShared& app, Doc& doc, bool del) {
  if (del) annotate_delete_selected(app, doc);
  for (std::size_t i = 0; i < kMarkupToolCount; ++i) {
    const auto tool = static_cast<MarkupTool>(i);
    // SDL numbers the scancodes of A to Z in sequence, so an upper-case key 'C' becomes
    // SDL_SCANCODE_A plus 2.
    const int key = SDL_SCANCODE_A + (markup_tool_info(tool).key - 'A');
    if (keys.take(KeyBinding{key, false, false, false})) annotate_choose_tool(app, doc, tool);
  }
}

}  // namespace norvane
