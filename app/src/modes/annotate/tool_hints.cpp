/*
 * Decides whether a newly chosen tool gets its tip. The tool last handled is kept in the state, so
 * repeated calls for one tool return at once, and the seen list is read from and written back to
 * the preferences.
 */
#include "modes/annotate/tool_hints.h"

#include <algorithm>
#include <string>
#include <vector>

namespace norvane {

void annotate_update_hint(Prefs& prefs, AnnotateState& st) {
  const auto tool = static_cast<std::uint8_t>(st.tool);
  if (tool == st.hint_tool) return;
  st.hint_tool = tool;
  const std::string key = "annotate.hints_seen";
  std::vector<std::string> seen;
  // A missing value, a non-array or an array holding a non-string counts as an empty list, which
  // the write below replaces.
  if (const auto it = prefs.extra.find(key);
      it != prefs.extra.end() && it->second.is_array() &&
      std::all_of(it->second.begin(), it->second.end(), [](const nlohmann::json& v) { return v.is_string(); })) {
    for (const nlohmann::json& v : it->second) seen.push_back(v.get<std::string>());
  }
  const MarkupToolInfo& info = markup_tool_info(st.tool);
  if (std::find(seen.begin(), seen.end(), info.word) != seen.end()) {
    st.hint.reset();
    return;
  }
  seen.push_back(info.word);
  prefs.extra[key] = seen;
  st.hint = info.tip;
}

}  // namespace norvane
