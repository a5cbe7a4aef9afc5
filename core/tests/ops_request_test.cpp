/*
 * Feeds JSON text to deserialize_edit_request and deserialize_op and checks what comes back,
 * without opening a PDF. Both return a variant that holds either the value read or a ReadError.
 * The refusal table goes through read_fault and compares the error's description word for word, so
 * a change of wording in the reader fails here. The other two tests compare the values read,
 * including the defaults for keys left out.
 */
#include <gtest/gtest.h>

#include "ops.h"

namespace norvane::core {
namespace {

using nlohmann::json;

// Gives the description of the fault, or "(read)" if the request was accepted. No expected text
// equals "(read)", so a bad request that gets through fails its case. The text must be valid JSON,
// since json::parse throws on anything else.
std::string read_fault(const std::string& request) {
  auto r = deserialize_edit_request(json::parse(request));
  if (auto* e = std::get_if<ReadError>(&r)) return e->description;
  return "(read)";
}

Op read_one(const std::string& op) {
  auto r = deserialize_op(json::parse(op));
  // ADD_FAILURE does not stop the function. It records which operation failed and why before
  // std::get throws on the variant that holds the error.
  if (auto* e = std::get_if<ReadError>(&r)) ADD_FAILURE() << op << ": " << e->description;
  return std::get<Op>(r);
}

// One refused request: a label shown on failure, the JSON, and the whole expected description.
struct FaultCase {
  const char* what;
  const char* request;
  const char* description;
};

TEST(RequestReader, RefusesBadRequestsWithTheReadersText) {
  // The range cases sit just outside their types: 4294967296 is one more than a u32 holds, and 300
  // is over the 255 of a u8. A page written 1.0 or 2e0 is refused although its value is whole,
  // because JSON reads it as floating point. Too few and too many elements are worded differently:
  // a box of three expects "an array of length 4", a box of five "4 elements in sequence". The
  // list of operation names appears in two cases, and both change when an operation is added. In
  // byte order color comes before page and rects, so its fault is reported although it is written
  // last.
  const FaultCase cases[] = {
      {"no ops", R"({"password": "x"})", "missing field `ops`"},
      {"ops not a list", R"({"ops": {}})", "invalid type: map, expected a sequence"},
      {"password a number", R"({"ops": [], "password": 5})", "invalid type: integer `5`, expected a string"},
      {"operation without op", R"({"ops": [{"page": 0}]})", "missing field `op`"},
      {"operation not an object", R"({"ops": [["redact", 0]]})",
       "invalid type: sequence, expected internally tagged enum Op"},
      {"tag not a string", R"({"ops": [{"op": 3}]})", "invalid type: integer `3`, expected variant identifier"},
      {"tag in capitals", R"({"ops": [{"op": "Redact", "page": 0, "rects": []}]})",
       "unknown variant `Redact`, expected one of `redact`, `remove_text`, `add_text`, `add_texts`, "
       "`add_rects`, `add_image`, `move_image`, `delete_image`, `compress`, `complete_form`, `encrypt`"},
      {"box of three", R"({"ops": [{"op": "remove_text", "page": 0, "rects": [[1, 2, 3]]}]})",
       "invalid length 3, expected an array of length 4"},
      {"box of five", R"({"ops": [{"op": "remove_text", "page": 0, "rects": [[1, 2, 3, 4, 5]]}]})",
       "invalid length 5, expected 4 elements in sequence"},
      {"box element a string", R"({"ops": [{"op": "remove_text", "page": 0, "rects": [[1, "a", 3, 4]]}]})",
       "invalid type: string \"a\", expected f64"},
      {"fractional page", R"({"ops": [{"op": "delete_image", "page": 1.0, "op_index": 0}]})",
       "invalid type: floating point `1.0`, expected usize"},
      {"page with exponent", R"({"ops": [{"op": "delete_image", "page": 2e0, "op_index": 0}]})",
       "invalid type: floating point `2.0`, expected usize"},
      {"negative page", R"({"ops": [{"op": "delete_image", "page": -1, "op_index": 0}]})",
       "invalid value: integer `-1`, expected usize"},
      {"quality out of range", R"({"ops": [{"op": "compress", "max_ppi": 150, "quality": 300}]})",
       "invalid value: integer `300`, expected u8"},
      {"image width beyond u32",
       R"({"ops": [{"op": "add_image", "page": 0, "matrix": [1,0,0,1,0,0],
                    "image": {"path": "p", "format": "rgba", "width": 4294967296}}]})",
       "invalid value: integer `4294967296`, expected u32"},
      {"null text", R"({"ops": [{"op": "add_text", "page": 0, "x": 1, "y": 2, "size": 12, "text": null}]})",
       "invalid type: unit value, expected a string"},
      {"null rotation",
       R"({"ops": [{"op": "add_text", "page": 0, "x": 1, "y": 2, "size": 12, "text": "t", "rotation": null}]})",
       "invalid type: unit value, expected f64"},
      {"null owner password", R"({"ops": [{"op": "encrypt", "user_password": "a", "owner_password": null}]})",
       "invalid type: unit value, expected a string"},
      {"boolean where a number goes", R"({"ops": [{"op": "add_text", "page": 0, "x": true}]})",
       "invalid type: boolean `true`, expected f64"},
      {"missing text", R"({"ops": [{"op": "add_text", "page": 0, "x": 1, "y": 2, "size": 12}]})",
       "missing field `text`"},
      {"texts element not an object", R"({"ops": [{"op": "add_texts", "texts": [5]}]})",
       "invalid type: integer `5`, expected struct TextSpec"},
      {"image not an object", R"({"ops": [{"op": "add_image", "page": 0, "image": "x.jpg", "matrix": [1,0,0,1,0,0]}]})",
       "invalid type: string \"x.jpg\", expected struct ImageSource"},
      {"image without format",
       R"({"ops": [{"op": "add_image", "page": 0, "image": {"path": "p"}, "matrix": [1,0,0,1,0,0]}]})",
       "missing field `format`"},
      {"matrix of five", R"({"ops": [{"op": "move_image", "page": 0, "op_index": 1, "matrix": [1,0,0,1,0]}]})",
       "invalid length 5, expected an array of length 6"},
      {"rects not a list", R"({"ops": [{"op": "add_rects", "page": 0, "rects": {}}]})",
       "invalid type: map, expected a sequence"},
      // Several faults: the tag first, then the key first in byte order, and a
      // missing field only when every present key read.
      {"bad tag wins", R"({"ops": [{"op": "nope", "page": -1}]})",
       "unknown variant `nope`, expected one of `redact`, `remove_text`, `add_text`, `add_texts`, "
       "`add_rects`, `add_image`, `move_image`, `delete_image`, `compress`, `complete_form`, `encrypt`"},
      {"first key in byte order wins", R"({"ops": [{"op": "add_rects", "rects": 5, "page": -1, "color": "x"}]})",
       "invalid type: string \"x\", expected an array of length 3"},
      {"faulty key before missing field", R"({"ops": [{"op": "add_rects", "color": [1, 1]}]})",
       "invalid length 2, expected an array of length 3"},
      {"first missing field in field order", R"({"ops": [{"op": "move_image", "matrix": [1,0,0,1,0,0]}]})",
       "missing field `page`"},
      {"first faulty operation wins", R"({"ops": [{"op": "complete_form"}, {"op": "encrypt"}, {"op": "bogus"}]})",
       "missing field `user_password`"},
  };
  // EXPECT goes on after a mismatch, so one run shows every case that differs.
  for (const auto& c : cases) EXPECT_EQ(read_fault(c.request), c.description) << c.what;
}

TEST(RequestReader, ReadsPasswordAndOps) {
  // The unknown key "extra" is skipped, and an empty list without a password equals a default
  // EditRequest.
  auto r = deserialize_edit_request(json::parse(R"({"ops": [], "extra": 1})"));
  ASSERT_TRUE(std::holds_alternative<EditRequest>(r));
  EXPECT_EQ(std::get<EditRequest>(r), EditRequest{});

  // A null password counts as no password, unlike a null text or owner_password, which the table
  // above refuses.
  r = deserialize_edit_request(json::parse(R"({"ops": [{"op": "complete_form"}], "password": null})"));
  ASSERT_TRUE(std::holds_alternative<EditRequest>(r));
  EXPECT_FALSE(std::get<EditRequest>(r).password.has_value());

  // An empty password is still a password: it must arrive as an empty string and not as absent.
  r = deserialize_edit_request(json::parse(R"({"ops": [], "password": ""})"));
  ASSERT_TRUE(std::holds_alternative<EditRequest>(r));
  EXPECT_EQ(std::get<EditRequest>(r).password, std::optional<std::string>(""));
}

TEST(RequestReader, FillsDefaultsAndSkipsUnknownKeys) {
  // The JSON of one operation and the complete value it must give. The whole Op is compared, so a
  // wrong default in any compared field shows up.
  struct Case {
    const char* op;
    Op expected;
  };
  // Only the required fields are set. The rest keep the defaults of TextSpec, which is what the
  // reader must give when the optional keys are missing or, for width and leading, null.
  TextSpec plain;
  plain.page = 2;
  plain.x = 10;
  plain.y = 20.5;
  plain.size = 12;
  plain.text = "Hi";
  // Copied once the required fields are filled in, so it differs from plain only in the optional
  // ones.
  TextSpec styled = plain;
  styled.font = "Times-Bold";
  styled.color = {1, 0, 0};
  styled.rotation = 90;
  styled.invisible = true;
  styled.width = 100;
  styled.leading = 14;

  // Box corners are put in order: [100, 200, 50, 20] becomes {50, 20, 100, 200}, the smaller x and
  // y first. For redact a missing fill means black and a null fill means none, while add_rects
  // without a color gives white. An image without width and height gets 0 for both, and encrypt
  // without an owner password gets an empty one. Quality 0 is accepted. Unknown keys such as
  // "bold" are skipped whatever they hold; complete_form has no fields, so even a "page" of the
  // wrong type does no harm there.
  const Case cases[] = {
      {R"({"op": "redact", "page": 0, "rects": [[100, 200, 50, 20]]})",
       op::Redact{0, {{50, 20, 100, 200}}, Rgb{0, 0, 0}, false}},
      {R"({"op": "redact", "page": 1, "rects": [], "fill": null, "keep_annotations": true})",
       op::Redact{1, {}, std::nullopt, true}},
      {R"({"op": "redact", "page": 1, "rects": [], "fill": [1, 0, 0]})", op::Redact{1, {}, Rgb{1, 0, 0}, false}},
      {R"({"op": "remove_text", "page": 3, "rects": [[0, 0, 1, 1]], "bold": true})", op::RemoveText{3, {{0, 0, 1, 1}}}},
      {R"({"op": "add_text", "page": 2, "x": 10, "y": 20.5, "size": 12, "text": "Hi", "bold": true,
           "width": null, "leading": null})",
       op::AddText{plain}},
      {R"({"op": "add_text", "page": 2, "x": 10, "y": 20.5, "size": 12, "text": "Hi", "font": "Times-Bold",
           "color": [1, 0, 0], "rotation": 90, "invisible": true, "width": 100, "leading": 14})",
       op::AddText{styled}},
      {R"({"op": "add_texts", "texts": [{"page": 2, "x": 10, "y": 20.5, "size": 12, "text": "Hi"}]})",
       op::AddTexts{{plain}}},
      {R"({"op": "add_rects", "page": 0, "rects": [[1, 2, 3, 4]]})", op::AddRects{0, {{1, 2, 3, 4}}, Rgb{1, 1, 1}}},
      {R"({"op": "add_image", "page": 0, "image": {"path": "/tmp/a.png", "format": "png"}, "matrix": [1, 2, 3, 4, 5, 6]})",
       op::AddImage{0, ImageSource{"/tmp/a.png", "png", 0, 0}, Matrix{1, 2, 3, 4, 5, 6}}},
      {R"({"op": "move_image", "page": 4, "op_index": 7, "matrix": [2, 0, 0, 2, 0, 0]})",
       op::MoveImage{4, 7, Matrix{2, 0, 0, 2, 0, 0}}},
      {R"({"op": "delete_image", "page": 4, "op_index": 7})", op::DeleteImage{4, 7}},
      {R"({"op": "compress", "max_ppi": 150, "quality": 0})", op::Compress{CompressOptions{150, 0}}},
      {R"({"op": "compress", "max_ppi": 96, "quality": 55, "sizes_only": true})",
       op::Compress{CompressOptions{96, 55, true}}},
      {R"({"op": "complete_form", "page": "anything", "more": [1]})", op::CompleteForm{}},
      {R"({"op": "encrypt", "user_password": "pw"})", op::Encrypt{"pw", ""}},
  };
  // The JSON text is the failure message, so a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(read_one(c.op), c.expected) << c.op;
}

}  // namespace
}  // namespace norvane::core
