// Fields whose kids do not name them back. A field lists its kids (fields below it or
// its widgets) in /Kids, and each kid names the field as its /Parent; some writing
// programs leave that back-link out, and a reader that finds a widget's field by
// walking up from the widget then sees a widget of no field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "outcome.h"

namespace norvane::core {

// The file with every kid listed in a form field's /Kids that has no /Parent naming
// that field as its parent; none when every kid already has one (or the file has no
// form). Only the form's fields are read, so a file whose kids are whole costs little.
Outcome<std::optional<std::vector<std::uint8_t>>> fields_with_parent_links(std::span<const std::uint8_t> bytes);

}  // namespace norvane::core
