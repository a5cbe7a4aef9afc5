// Content edits not built yet: each answers a plain error, so a batch that asks
// for one fails whole and changes nothing. A body moves to its own file when it
// is written, and its stub leaves this one.
#include "edits.h"

namespace norvane::core {

OpError not_built(const char* what) {
  return core_error("not_built", std::string("“") + what + "” isn’t available in this version yet.");
}


}  // namespace norvane::core
