// Fill & Sign's keys while no text field has the keyboard: Enter places the item being
// placed, Delete or Backspace removes it without writing it.
#pragma once

namespace norvane {

class FrameKeys;
struct AppShared;
struct Doc;

void fill_placing_keys(FrameKeys& keys, AppShared& shared, Doc& doc, bool delete_pressed);

}  // namespace norvane
