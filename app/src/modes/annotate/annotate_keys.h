// The keys of Annotate mode: the tool letters, and Delete or Backspace on the
// selected markup.
#pragma once

#include "ui/frame_keys.h"

namespace norvane {

struct AppShared;
struct Doc;

// `del`: Delete or Backspace was pressed this frame.
void annotate_mode_keys(FrameKeys& keys, AppShared& app, Doc& doc, bool del);

}  // namespace norvane
