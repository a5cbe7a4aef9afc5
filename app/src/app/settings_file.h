// The settings file: the settings record read from and written to settings.json in the
// data folder.
#pragma once

#include "base/settings.h"

namespace norvane {

// Reads settings.json from the data folder; the defaults when it is missing or broken.
Prefs load_prefs();

// Writes the whole record to settings.json through settings.json.tmp; failures are dropped.
void save_prefs(const Prefs& prefs);

}  // namespace norvane
