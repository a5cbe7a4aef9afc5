// The self-test of Fill & Sign's form fields: the membership form and the engine
// sample filled through the form filling, undone, redone, saved, and read back the
// way other readers read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace norvane {

struct SelfTestContext;

// The group "Fill & Sign: form fields".
void fill_self_test(SelfTestContext& ctx);

// An object's text: a name's bytes (without the slash) as UTF-8, a string with the
// UTF-16BE byte-order mark decoded as UTF-16BE, any other string one character per
// byte, anything else empty.
std::string pdf_object_text(QPDFObjectHandle object);

// What a saved file holds for a field: of the first plain dictionary (in object
// order) whose /T is the name, its /V and /AS texts and whether its /AP has /N. None
// when the bytes don't parse or no dictionary has that /T.
struct SavedFieldFacts {
  std::string value;
  std::string state;
  bool appearance = false;
};
std::optional<SavedFieldFacts> saved_field_facts(const std::vector<std::uint8_t>& bytes, std::string_view name);

}  // namespace norvane
