// Fuzzes the reader of edit requests: any bytes that parse as JSON are read as a
// request, which either gives the typed operations or a reading failure.
#include <cstddef>
#include <cstdint>
#include <variant>

#include <nlohmann/json.hpp>

#include "ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json value = nlohmann::json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;
  // The reader is handed whatever the JSON holds, not only objects: its callers
  // build objects, but nothing may crash on another kind.
  (void)norvane::core::deserialize_edit_request(value);
  for (const auto& element : value.is_array() ? value : nlohmann::json::array()) {
    (void)norvane::core::deserialize_op(element);
  }
  return 0;
}
