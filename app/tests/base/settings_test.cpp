/*
 * Pins the settings record down from the outside, in three stages: the exact JSON text written for
 * a record, which texts the reader takes or refuses, and what happens to the file on disk. Most
 * cases start from a default record with a few fields changed and compare whole records or whole
 * texts, so a new field or a changed format shows up at once. The file tests reach the code only
 * through an environment variable naming the data folder, because loading and saving take no path.
 * Their file names and the order of their steps on disk are therefore part of what is tested.
 */
#include "base/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "app/settings_file.h"
#include "test_support.h"

namespace norvane {
namespace {

using norvane::test::EnvGuard;
using norvane::test::temp_folder;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened gives an empty
// string, so a missing file shows up as a failed text comparison and not as an exception.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held. The folder must already exist, since opening a stream does not
// create one. The stream closes on return, so the bytes can be read by the load that follows.
void write_all(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The record read from `text`, failing the test with the reader's message when it is refused.
Prefs parse_ok(std::string_view text) {
  auto r = prefs_from_json(text);
  if (auto* error = std::get_if<std::string>(&r)) {
    ADD_FAILURE() << "refused: " << *error << "\n  text: " << text;
    // ADD_FAILURE marks the test as failed but does not leave the function, and the fatal macros
    // cannot be used in a function that returns a value. The default record lets the caller carry
    // on to its own comparisons.
    return {};
  }
  return std::get<Prefs>(r);
}

// Starts from the defaults, so an expected record names only the fields in which it differs and
// everything else is still compared.
Prefs with(const std::function<void(Prefs&)>& change) {
  Prefs p;
  change(p);
  return p;
}

// The arguments stand in the order of the record's own members, which is also the order of the
// five-element array form accepted in `read_cases`.
ReadingSpot spot(std::string path, std::uint64_t page, float within, ZoomMode zoom, PageLayout layout) {
  return ReadingSpot{std::move(path), page, within, zoom, layout};
}

// A record with every field away from its default.
Prefs sample_prefs() {
  Prefs p;
  p.recent = {"/home/ann/Report.pdf", "/tmp/b.pdf"};
  // 0.25 and 1.5 are exact in binary while 0.1 is not, so the second entry also shows that a float
  // inside a list is written in its short form.
  p.reading = {spot("/home/ann/Report.pdf", 12, 0.25f, ZoomMode::scale(1.5f), PageLayout::TwoPages),
               spot("/tmp/b.pdf", 0, 0.1f, ZoomMode::fit_page(), PageLayout::Single)};
  p.last_layout = PageLayout::TwoPagesContinuous;
  p.dark_pages = true;
  p.sidebar_visible = false;
  p.sidebar_width = 180.5f;
  p.check_updates = false;
  p.last_update_check = 1700000000.5;
  p.skipped_version = "1.2.0";
  // The extra keys are set out of alphabetical order on purpose for the written form:
  // "sidebar.tab" goes in first here but comes out after all the "annotate", "edit" and "pages"
  // keys.
  p.extra["sidebar.tab"] = "outline";
  p.extra["annotate.width"] = 2.5;
  p.extra["annotate.color.pen"] = {255, 0, 0, 255};
  p.extra["annotate.hints_seen"] = true;
  p.extra["pages.thumbnail"] = 160;
  // The JSON library turns a list made up of pairs that each begin with a string into an object.
  // The plain numbers of the pen color above become an array instead.
  p.extra["edit.text"] = {{"size", 12}, {"font", "Inter"}, {"bold", false}};
  p.extra["x.empty"] = nlohmann::json::array();
  p.extra["x.none"] = nullptr;
  return p;
}

TEST(PrefsDefaults, MatchTheDocumentedValues) {
  // Many tests below compare with `Prefs{}`, which would follow a changed default without
  // complaint. Here, and in the two default texts below, the values themselves are fixed.
  const Prefs p;
  EXPECT_TRUE(p.recent.empty());
  EXPECT_TRUE(p.reading.empty());
  EXPECT_EQ(p.last_layout, PageLayout::Continuous);
  EXPECT_FALSE(p.dark_pages);
  EXPECT_TRUE(p.sidebar_visible);
  EXPECT_EQ(p.sidebar_width, 220.0f);
  EXPECT_TRUE(p.check_updates);
  EXPECT_EQ(p.last_update_check, 0.0);
  EXPECT_EQ(p.skipped_version, "");
  EXPECT_TRUE(p.extra.empty());
}

// The same words stand in the JSON as layout values. The reader refuses a whole text over a layout
// name it does not know, such as "continuous" below, so a name cannot change without affecting
// stored files.
TEST(PageLayoutNames, AreTheVariantNames) {
  EXPECT_EQ(page_layout_debug(PageLayout::Continuous), "Continuous");
  EXPECT_EQ(page_layout_debug(PageLayout::Single), "Single");
  EXPECT_EQ(page_layout_debug(PageLayout::TwoPages), "TwoPages");
  EXPECT_EQ(page_layout_debug(PageLayout::TwoPagesContinuous), "TwoPagesContinuous");
}

// ----- The written form --------------------------------------------------------------

TEST(PrefsToJson, DefaultRecordPretty) {
  // Record fields come in a fixed order, not an alphabetical one. Empty lists and maps stay on one
  // line, whole floats keep their ".0", and no line feed follows the last brace.
  EXPECT_EQ(prefs_to_json(Prefs{}, true),
            "{\n"
            "  \"recent\": [],\n"
            "  \"reading\": [],\n"
            "  \"last_layout\": \"Continuous\",\n"
            "  \"dark_pages\": false,\n"
            "  \"sidebar_visible\": true,\n"
            "  \"sidebar_width\": 220.0,\n"
            "  \"check_updates\": true,\n"
            "  \"last_update_check\": 0.0,\n"
            "  \"skipped_version\": \"\",\n"
            "  \"extra\": {}\n"
            "}");
}

// There is no space after a colon or comma in this form. The helper `written` depends on that when
// it looks for a key.
TEST(PrefsToJson, DefaultRecordCompact) {
  EXPECT_EQ(prefs_to_json(Prefs{}, false),
            "{\"recent\":[],\"reading\":[],\"last_layout\":\"Continuous\",\"dark_pages\":false,"
            "\"sidebar_visible\":true,\"sidebar_width\":220.0,\"check_updates\":true,"
            "\"last_update_check\":0.0,\"skipped_version\":\"\",\"extra\":{}}");
}

TEST(PrefsToJson, FullRecordPretty) {
  // Fields of the record keep their own order while the keys under "extra" are sorted, also inside
  // a nested object: "bold", "font", "size". Integers there stay integers, 160 and not 160.0,
  // unlike the float fields of the record.
  EXPECT_EQ(prefs_to_json(sample_prefs(), true),
            "{\n"
            "  \"recent\": [\n"
            "    \"/home/ann/Report.pdf\",\n"
            "    \"/tmp/b.pdf\"\n"
            "  ],\n"
            "  \"reading\": [\n"
            "    {\n"
            "      \"path\": \"/home/ann/Report.pdf\",\n"
            "      \"page\": 12,\n"
            "      \"within\": 0.25,\n"
            "      \"zoom\": {\n"
            "        \"Scale\": 1.5\n"
            "      },\n"
            "      \"layout\": \"TwoPages\"\n"
            "    },\n"
            "    {\n"
            "      \"path\": \"/tmp/b.pdf\",\n"
            "      \"page\": 0,\n"
            "      \"within\": 0.1,\n"
            "      \"zoom\": \"FitPage\",\n"
            "      \"layout\": \"Single\"\n"
            "    }\n"
            "  ],\n"
            "  \"last_layout\": \"TwoPagesContinuous\",\n"
            "  \"dark_pages\": true,\n"
            "  \"sidebar_visible\": false,\n"
            "  \"sidebar_width\": 180.5,\n"
            "  \"check_updates\": false,\n"
            "  \"last_update_check\": 1700000000.5,\n"
            "  \"skipped_version\": \"1.2.0\",\n"
            "  \"extra\": {\n"
            "    \"annotate.color.pen\": [\n"
            "      255,\n"
            "      0,\n"
            "      0,\n"
            "      255\n"
            "    ],\n"
            "    \"annotate.hints_seen\": true,\n"
            "    \"annotate.width\": 2.5,\n"
            "    \"edit.text\": {\n"
            "      \"bold\": false,\n"
            "      \"font\": \"Inter\",\n"
            "      \"size\": 12\n"
            "    },\n"
            "    \"pages.thumbnail\": 160,\n"
            "    \"sidebar.tab\": \"outline\",\n"
            "    \"x.empty\": [],\n"
            "    \"x.none\": null\n"
            "  }\n"
            "}");
}

TEST(PrefsToJson, BothFormsReadBackToTheSameRecord) {
  const Prefs p = sample_prefs();
  EXPECT_EQ(parse_ok(prefs_to_json(p, true)), p);
  EXPECT_EQ(parse_ok(prefs_to_json(p, false)), p);
  // The compact form is the pretty form without its whitespace (no string here holds any).
  std::string pretty = prefs_to_json(p, true);
  // This also strips inside strings, so a space added to any string in `sample_prefs` would vanish
  // from `pretty` alone and break the comparison.
  std::erase_if(pretty, [](char c) { return c == ' ' || c == '\n'; });
  EXPECT_EQ(prefs_to_json(p, false), pretty);
}

// The text written for a value, taken out of the compact form.
std::string written(const std::string& json, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  const std::size_t at = json.find(tag) + tag.size();
  return json.substr(at, json.find_first_of(",}", at) - at);
}

TEST(PrefsToJson, FloatsAreShortestForTheirWidthAndReadBackExactly) {
  struct F32 {
    float value;
    const char* text;
  };
  // Each text is the shortest that still picks out the same 32-bit value, so a third needs eight
  // digits. The form changes with size: 0.00001 is written plainly but 1e-6 with an exponent, and
  // 1e15 plainly but 1e16 with an exponent. The last two rows are the largest finite float and the
  // smallest one above zero.
  const F32 f32_cases[] = {
      {220.0f, "220.0"},
      {0.25f, "0.25"},
      {1.5f, "1.5"},
      {0.1f, "0.1"},  // not 0.10000000149011612
      {1.0f / 3.0f, "0.33333334"},
      {16777216.0f, "16777216.0"},
      {-0.0f, "-0.0"},
      {123456.79f, "123456.79"},
      {1e-5f, "0.00001"},
      {1e-6f, "1e-6"},
      {1e15f, "1000000000000000.0"},
      {1e16f, "1e16"},
      {3.4028235e38f, "3.4028235e38"},
      {1e-45f, "1e-45"},
  };
  for (const auto& c : f32_cases) {
    SCOPED_TRACE(c.text);
    Prefs p;
    p.sidebar_width = c.value;
    const std::string json = prefs_to_json(p, false);
    EXPECT_EQ(written(json, "sidebar_width"), c.text);
    const Prefs back = parse_ok(json);
    // Compares bits because == calls -0.0 and 0.0 equal, which would hide a lost sign.
    EXPECT_EQ(std::memcmp(&back.sidebar_width, &c.value, sizeof(float)), 0);
  }

  struct F64 {
    double value;
    const char* text;
  };
  // The double field needs up to 17 digits: 0.30000000000000004 is a different double from 0.3 and
  // must not be shortened to it. The change to an exponent again comes at 1e16, so the 16 digits
  // of 1234567890123456.0 are written out.
  const F64 f64_cases[] = {
      {0.0, "0.0"},         {1700000000.5, "1700000000.5"},
      {0.1, "0.1"},         {0.30000000000000004, "0.30000000000000004"},
      {1e16, "1e16"},       {1234567890123456.0, "1234567890123456.0"},
      {5e-324, "5e-324"},   {1.7976931348623157e308, "1.7976931348623157e308"},
      {-2.5e-7, "-2.5e-7"},
  };
  for (const auto& c : f64_cases) {
    SCOPED_TRACE(c.text);
    Prefs p;
    p.last_update_check = c.value;
    const std::string json = prefs_to_json(p, false);
    EXPECT_EQ(written(json, "last_update_check"), c.text);
    const Prefs back = parse_ok(json);
    EXPECT_EQ(std::memcmp(&back.last_update_check, &c.value, sizeof(double)), 0);
  }
}

TEST(PrefsToJson, NonFiniteRecordFieldsAreWrittenAsDefaultsSoTheFileStillReads) {
  // JSON has no NaN or infinity, and the reader refuses null for a float field. Writing null for
  // one bad number would thus make the whole file unusable at the next start, so the default of
  // that field is written instead.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Prefs p;
  p.dark_pages = true;
  p.sidebar_width = nan;
  p.last_update_check = -std::numeric_limits<double>::infinity();
  // Both numbers inside a reading entry are covered too: `within` falls back to 0 and the scale to
  // 1, while path, page and layout stay.
  p.reading = {spot("/a", 1, inf, ZoomMode::scale(nan), PageLayout::Single)};
  p.extra["k"] = std::numeric_limits<double>::quiet_NaN();  // extra takes any value, null too

  const std::string json = prefs_to_json(p, false);
  EXPECT_EQ(written(json, "sidebar_width"), "220.0");
  EXPECT_EQ(written(json, "last_update_check"), "0.0");
  EXPECT_EQ(written(json, "k"), "null");
  const Prefs back = parse_ok(json);
  // Away from its default, so it proves that the rest of the record came through and that `back`
  // is not merely a default record.
  EXPECT_TRUE(back.dark_pages);
  ASSERT_EQ(back.reading.size(), 1u);
  EXPECT_EQ(back.reading[0], spot("/a", 1, 0.0f, ZoomMode::scale(1.0f), PageLayout::Single));
  EXPECT_TRUE(back.extra.at("k").is_null());
}

TEST(PrefsToJson, StringsAreEscapedAndAlwaysValidUtf8) {
  Prefs p;
  p.skipped_version = "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f \xC3\xA9\xF0\x9F\x98\x80";
  // The length 8 is given because the string would otherwise end at the zero byte. The second path
  // holds a byte that is not UTF-8, which a file name on Linux may contain.
  p.recent = {std::string("/tmp/a\0b", 8), "/tmp/\xFF.pdf"};
  const std::string json = prefs_to_json(p, false);
  EXPECT_EQ(written(json, "skipped_version"),
            "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xC3\xA9\xF0\x9F\x98\x80\"");
  EXPECT_THAT(json, HasSubstr("[\"/tmp/a\\u0000b\",\"/tmp/\xEF\xBF\xBD.pdf\"]"));

  const Prefs back = parse_ok(json);
  EXPECT_EQ(back.skipped_version, p.skipped_version);
  EXPECT_EQ(back.recent[0], p.recent[0]);
  // The bad byte was replaced by U+FFFD on writing, so this path does not come back as it was. The
  // one with the zero byte does.
  EXPECT_EQ(back.recent[1], "/tmp/\xEF\xBF\xBD.pdf");
}

// ----- Reading -----------------------------------------------------------------------

struct ReadCase {
  // One text and its outcome. The name appears in the trace when the case fails, which matters
  // because all cases run in one test.
  const char* name;
  std::string text;
  std::optional<Prefs> expected;  // nullopt: the text is refused
};

// The contract of the reader, as a table. Expected records are built by hand and not by the
// writer, so an error shared by both directions cannot hide. Unknown keys are skipped, even when
// repeated, but a known key may appear once only, and one wrong value refuses the whole text.
std::vector<ReadCase> read_cases() {
  const Prefs d;
  // Puts a piece of JSON in the place of the zoom and keeps the rest fixed, so only the zoom
  // decides the outcome. Its fixed values, page 3 and within 0.5, must match the expected spots
  // below.
  const auto spot_with = [](const std::string& zoom) {
    return R"({"reading": [{"path": "/a", "page": 3, "within": 0.5, "zoom": )" + zoom + R"(, "layout": "Single"}]})";
  };
  // The inner lambda borrows `s`, which works because `with` calls it before returning.
  const auto reading = [](ReadingSpot s) { return with([&](Prefs& p) { p.reading = {s}; }); };
  // Limits come in pairs: page 18446744073709551615 is the largest 64-bit value and is accepted,
  // while one more is refused. An integer will do for a float field, but 2.0 will not do for a
  // page. Of the members of a reading, only `within` may be left out of the object form, and the
  // array form needs all five.
  return {
      // Accepted.
      {"empty object", "{}", d},
      {"empty array", "[]", d},
      {"whitespace around", " \t\r\n{}\n\r\t ", d},
      {"unknown key dropped", R"({"dark_pages": true, "colour": 5})", with([](Prefs& p) { p.dark_pages = true; })},
      {"unknown key with nested value", R"({"colour": {"a": [1, {"b": null}]}, "check_updates": false})",
       with([](Prefs& p) { p.check_updates = false; })},
      {"unknown key twice", R"({"colour": 1, "colour": 2})", d},
      {"keys in any order", R"({"extra": {}, "sidebar_visible": false, "recent": ["/x"]})", with([](Prefs& p) {
         // The keys come in another order than the one written, and fields that are absent keep
         // their defaults.
         p.sidebar_visible = false;
         p.recent = {"/x"};
       })},
      {"reading without within", R"({"reading": [{"path": "/a", "page": 3, "zoom": "FitWidth", "layout": "Single"}]})",
       reading(spot("/a", 3, 0.0f, ZoomMode::fit_width(), PageLayout::Single))},
      {"reading with unknown key",
       R"({"reading": [{"x": [], "layout": "Single", "zoom": "FitPage", "page": 0, "path": "/a"}]})",
       reading(spot("/a", 0, 0.0f, ZoomMode::fit_page(), PageLayout::Single))},
      {"reading as array", R"({"reading": [["/a", 7, 0.5, {"Scale": 0.75}, "TwoPages"]]})",
       reading(spot("/a", 7, 0.5f, ZoomMode::scale(0.75f), PageLayout::TwoPages))},
      {"zoom FitPage as object", spot_with(R"({"FitPage": null})"),
       reading(spot("/a", 3, 0.5f, ZoomMode::fit_page(), PageLayout::Single))},
      {"zoom Scale with integer", spot_with(R"({"Scale": 2})"),
       reading(spot("/a", 3, 0.5f, ZoomMode::scale(2.0f), PageLayout::Single))},
      {"layout as object", R"({"last_layout": {"TwoPages": null}})",
       with([](Prefs& p) { p.last_layout = PageLayout::TwoPages; })},
      {"largest page", R"({"reading": [["/a", 18446744073709551615, 0, "FitWidth", "Single"]]})",
       reading(spot("/a", UINT64_MAX, 0.0f, ZoomMode::fit_width(), PageLayout::Single))},
      {"float field with integer", R"({"sidebar_width": 300})", with([](Prefs& p) { p.sidebar_width = 300.0f; })},
      {"float field with exponent", R"({"sidebar_width": 2.5E2, "last_update_check": 17e8})", with([](Prefs& p) {
         // 2.5E2 is 250 and 17e8 is 1.7e9. Both letter cases of the exponent are taken, and a
         // number without a decimal point is still read as a float.
         p.sidebar_width = 250.0f;
         p.last_update_check = 1.7e9;
       })},
      {"array form, first element only", R"([["/a", "/b"]])", with([](Prefs& p) {
         // The outer array is the record itself and its first element is the recent list. Elements
         // missing at the end leave their fields at the defaults.
         p.recent = {"/a", "/b"};
       })},
      {"array form, all ten", R"([[], [], "Single", true, false, 100, false, 5, "2.0", {"k": 1}])", with([](Prefs& p) {
         // Position alone decides the field here, in the order the writer uses. A field added or
         // moved in the middle would change the meaning of every later element. The integers 100
         // and 5 land in float fields.
         p.last_layout = PageLayout::Single;
         p.dark_pages = true;
         p.sidebar_visible = false;
         p.sidebar_width = 100.0f;
         p.check_updates = false;
         p.last_update_check = 5.0;
         p.skipped_version = "2.0";
         p.extra["k"] = 1;
       })},
      {"string escapes", R"({"skipped_version": "\u00e9\ud83d\ude00\/\"\\\u001F"})",
       with([](Prefs& p) { p.skipped_version = "\xC3\xA9\xF0\x9F\x98\x80/\"\\\x1F"; })},
      {"extra values kept", R"({"extra": {"b": -3, "a": {"y": 1.5, "x": [true, null, "s"]}}})", with([](Prefs& p) {
         // Values under "extra" are kept whole whatever their type: a negative integer stays an
         // integer, and nested lists and nulls survive.
         p.extra["b"] = -3;
         p.extra["a"] = {{"x", {true, nullptr, "s"}}, {"y", 1.5}};
       })},
      {"extra repeated key keeps the last", R"({"extra": {"k": 1, "k": 2}})", with([](Prefs& p) { p.extra["k"] = 2; })},

      // Refused.
      {"empty text", "", std::nullopt},
      {"only whitespace", " \n", std::nullopt},
      {"top value a string", R"("settings")", std::nullopt},
      {"top value a number", "5", std::nullopt},
      {"top value null", "null", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"same key twice", R"({"dark_pages": true, "dark_pages": true})", std::nullopt},
      {"trailing text", R"({"dark_pages": true} x)", std::nullopt},
      {"second top value", "{} {}", std::nullopt},
      {"trailing comma", R"({"dark_pages": true,})", std::nullopt},
      {"unterminated", R"({"recent": ["/a")", std::nullopt},
      {"misspelt literal", R"({"dark_pages": tru})", std::nullopt},
      {"comment", "// settings\n{}", std::nullopt},
      {"leading zero", R"({"sidebar_width": 0220})", std::nullopt},
      {"bool from number", R"({"dark_pages": 1})", std::nullopt},
      {"bool from null", R"({"dark_pages": null})", std::nullopt},
      {"float from null", R"({"sidebar_width": null})", std::nullopt},
      {"float from string", R"({"sidebar_width": "220"})", std::nullopt},
      {"float beyond 32 bits", R"({"sidebar_width": 1e39})", std::nullopt},
      {"double beyond 64 bits", R"({"last_update_check": 1e309})", std::nullopt},
      {"version from number", R"({"skipped_version": 1})", std::nullopt},
      {"recent not a list", R"({"recent": "/a"})", std::nullopt},
      {"recent with a number", R"({"recent": [1]})", std::nullopt},
      {"recent null", R"({"recent": null})", std::nullopt},
      {"extra not a map", R"({"extra": []})", std::nullopt},
      {"reading without zoom", R"({"reading": [{"path": "/a", "page": 3, "layout": "Single"}]})", std::nullopt},
      {"reading without path", R"({"reading": [{"page": 3, "zoom": "FitPage", "layout": "Single"}]})", std::nullopt},
      {"reading without page", R"({"reading": [{"path": "/a", "zoom": "FitPage", "layout": "Single"}]})", std::nullopt},
      {"reading without layout", R"({"reading": [{"path": "/a", "page": 3, "zoom": "FitPage"}]})", std::nullopt},
      {"reading key twice",
       R"({"reading": [{"path": "/a", "page": 3, "page": 4, "zoom": "FitPage", "layout": "Single"}]})", std::nullopt},
      {"reading array of four", R"({"reading": [["/a", 3, 0.5, "FitPage"]]})", std::nullopt},
      {"reading array of six", R"({"reading": [["/a", 3, 0.5, "FitPage", "Single", 1]]})", std::nullopt},
      {"reading not a record", R"({"reading": [5]})", std::nullopt},
      {"page as float", R"({"reading": [["/a", 2.0, 0.5, "FitPage", "Single"]]})", std::nullopt},
      {"page negative", R"({"reading": [["/a", -1, 0.5, "FitPage", "Single"]]})", std::nullopt},
      {"page beyond 64 bits", R"({"reading": [["/a", 18446744073709551616, 0, "FitPage", "Single"]]})", std::nullopt},
      {"zoom Scale as bare name", spot_with(R"("Scale")"), std::nullopt},
      {"zoom Scale without number", spot_with(R"({"Scale": "2"})"), std::nullopt},
      {"zoom FitPage with a value", spot_with(R"({"FitPage": 1})"), std::nullopt},
      {"zoom two members", spot_with(R"({"FitPage": null, "FitWidth": null})"), std::nullopt},
      {"zoom empty object", spot_with("{}"), std::nullopt},
      {"zoom unknown name", spot_with(R"("Zoom")"), std::nullopt},
      {"zoom a number", spot_with("2"), std::nullopt},
      {"layout in other case", R"({"last_layout": "continuous"})", std::nullopt},
      {"array form with eleven", R"([[], [], "Single", true, false, 100, false, 5, "", {}, 1])", std::nullopt},
      {"array form wrong type", "[true]", std::nullopt},
      {"raw line feed in string", "{\"skipped_version\": \"a\nb\"}", std::nullopt},
      {"invalid UTF-8 in string", "{\"skipped_version\": \"\xFF\"}", std::nullopt},
      {"overlong UTF-8 in string", "{\"skipped_version\": \"\xC0\xAF\"}", std::nullopt},
      {"lone surrogate escape", R"({"skipped_version": "\ud800"})", std::nullopt},
      {"unknown escape", R"({"skipped_version": "\x41"})", std::nullopt},
      {"deep nesting", R"({"extra": {"k": )" + std::string(100000, '[') + "}}", std::nullopt},
  };
}

TEST(PrefsFromJson, EdgeCases) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    // The last case opens 100000 arrays. It must come back as an ordinary refusal, so nesting in
    // the input must not be able to exhaust the stack.
    auto r = prefs_from_json(c.text);
    if (c.expected) {
      // Must be fatal, since taking the record out of a refused result would throw. The message is
      // built only on failure, when the result does hold the error string.
      ASSERT_TRUE(std::holds_alternative<Prefs>(r)) << std::get<std::string>(r);
      EXPECT_EQ(std::get<Prefs>(r), *c.expected);
    } else {
      // Only the refusal counts here. The wording is checked in the next test, for a few texts.
      EXPECT_TRUE(std::holds_alternative<std::string>(r));
    }
  }
}

TEST(PrefsFromJson, ErrorTextsNameTheRecords) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The position counts from 1. In the last case the second line has two spaces, twelve characters
  // of quoted key, a colon and a space, so the offending 1 is at column 17.
  const Case cases[] = {
      {R"("settings")", "expected struct Prefs"},
      {R"({"reading": [5]})", "expected struct ReadingSpot"},
      {R"({"reading": [["/a", 3]]})", "invalid length 2, expected struct ReadingSpot with 5 elements"},
      {R"({"dark_pages": true, "dark_pages": true})", "duplicate field `dark_pages`"},
      {R"({"reading": [{"path": "/a", "page": 3, "layout": "Single"}]})", "missing field `zoom`"},
      {"{\n  \"dark_pages\": 1\n}", "at line 2 column 17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = prefs_from_json(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    // Looks for a part of the message, so that a position or other words may stand around it.
    EXPECT_THAT(std::get<std::string>(r), HasSubstr(c.message));
  }
}

// ----- The file ----------------------------------------------------------------------

class PrefsFileTest : public ::testing::Test {
 protected:
  // Members are set up in this order, and each one uses those above it, so they cannot be
  // rearranged. The data folder is only named here, not created: a test that writes into it before
  // any save or load must create it first.
  fs::path root_ = temp_folder("norvane-settings");
  fs::path data_ = root_ / "data";
  // Set before the test body runs, so that `load_prefs` and `save_prefs` work in this folder and
  // not on the settings of the person running the tests.
  EnvGuard data_env_{"NORVANE_DATA_DIR", data_.string()};
  fs::path file_ = data_ / "settings.json";
  // The name under which a save first writes the new text. Two tests below put something in its
  // way.
  fs::path tmp_ = data_ / "settings.json.tmp";
};

TEST_F(PrefsFileTest, MissingFileGivesDefaultsAndStaysMissing) {
  EXPECT_EQ(load_prefs(), Prefs{});
  // Loading creates the folder but writes no file, so defaults reach the disk only through a save.
  EXPECT_TRUE(fs::is_directory(data_));
  EXPECT_FALSE(fs::exists(file_));
}

// A file the program cannot use is moved aside whole before the defaults take its
// place, so that the next save does not destroy it.
TEST_F(PrefsFileTest, UnusableFileIsSetAsideBeforeTheDefaultsAreWritten) {
  // Valid settings in a file just past the 4 MiB limit: the bulk is spaces after the record.
  std::string oversized = R"({"dark_pages": true})";
  // 4 << 20 is 4194304 bytes, and this is one more. Spaces after the record are valid JSON, so
  // only the size can be the reason for setting the file aside.
  oversized.resize((4u << 20) + 1, ' ');
  struct Case {
    const char* name;
    std::string text;
    bool unreadable = false;
  };
  // Each text but the oversized and the unreadable one is refused by the parser. "not a record" is
  // taken as the array form, where the first element must be a list and not a string.
  const Case cases[] = {
      {"oversized", oversized},
      {"malformed JSON", R"({"dark_pages": true)"},
      {"trailing text", R"({"dark_pages": true} x)"},
      {"repeated key", R"({"dark_pages": true, "dark_pages": false})"},
      {"wrong type", R"({"dark_pages": 1})"},
      {"wrong type in a list", R"({"recent": ["/a.pdf", 5]})"},
      {"not a record", R"(["/a.pdf"])"},
      {"not UTF-8", "{\"recent\": [\"/\xff.pdf\"]}"},
      {"unreadable", R"({"dark_pages": true})", true},
  };
  const fs::path bad = data_ / "settings.json.bad";
  fs::create_directories(data_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Permissions do not keep the superuser out.
    if (c.unreadable && ::geteuid() == 0) continue;
    // Clears the result of the previous case. Otherwise the check that the file exists could pass
    // on an old one.
    fs::remove(bad);
    write_all(file_, c.text);
    // Without permissions the file cannot be opened, but it can still be renamed, because that
    // depends on the folder.
    if (c.unreadable) fs::permissions(file_, fs::perms::none);
    EXPECT_EQ(load_prefs(), Prefs{});
    EXPECT_FALSE(fs::exists(file_));
    // Fatal, because asking for the size of a missing file throws.
    ASSERT_TRUE(fs::exists(bad));
    // The moved file kept its empty permissions, and the test has to read it to compare the bytes.
    if (c.unreadable) fs::permissions(bad, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(bad), c.text.size());
    // A plain == inside EXPECT_TRUE keeps a failure from printing over 4 MiB of text.
    EXPECT_TRUE(read_all(bad) == c.text);
    // The save is the moment at which the old settings would be lost. It must write a new file and
    // leave the one set aside untouched.
    save_prefs(Prefs{});
    EXPECT_EQ(read_all(file_), prefs_to_json(Prefs{}, true));
    EXPECT_TRUE(read_all(bad) == c.text);
  }
}

// Nothing to keep: an empty file, and what is not a file at all, stay where they are.
TEST_F(PrefsFileTest, EmptyFileOrNoFileInItsPlaceGivesDefaultsAndNothingIsSetAside) {
  fs::create_directories(data_);
  write_all(file_, "");
  // `prefs_from_json` refuses an empty text, so the load has to treat an empty file apart from a
  // malformed one to leave it in place.
  EXPECT_EQ(load_prefs(), Prefs{});
  EXPECT_TRUE(fs::exists(file_));
  fs::remove(file_);
  fs::create_directory(file_);  // a folder in its place
  EXPECT_EQ(load_prefs(), Prefs{});
  EXPECT_TRUE(fs::is_directory(file_));
  fs::remove(file_);
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);  // a pipe without a writer answers at once
  // Opening a pipe for reading normally waits for a writer, so a load that did so would hang here
  // instead of failing.
  EXPECT_EQ(load_prefs(), Prefs{});
  EXPECT_TRUE(fs::is_fifo(file_));
  // Nothing removes this file between the steps, so one check at the end covers all three.
  EXPECT_FALSE(fs::exists(data_ / "settings.json.bad"));
}

TEST_F(PrefsFileTest, SaveWritesThePrettyFormAndLoadReadsItBack) {
  const Prefs p = sample_prefs();
  // No folder is made beforehand, so the save has to create it as well.
  save_prefs(p);
  EXPECT_EQ(read_all(file_), prefs_to_json(p, true));
  EXPECT_FALSE(fs::exists(tmp_));
  // Tests for equality, so any permission for the group or others fails, and so does a missing one
  // for the owner.
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(load_prefs(), p);

  save_prefs(Prefs{});  // replaces the old file
  EXPECT_EQ(read_all(file_), prefs_to_json(Prefs{}, true));
}

TEST_F(PrefsFileTest, UnknownKeysDoNotComeBackOnTheNextSave) {
  fs::create_directories(data_);
  write_all(file_, R"({"dark_pages": true, "colour": 5})");
  const Prefs p = load_prefs();
  // The unknown key is dropped on reading because the record has no place for it. Only keys under
  // "extra" outlive a load and a save.
  EXPECT_EQ(p, with([](Prefs& x) { x.dark_pages = true; }));
  save_prefs(p);
  EXPECT_THAT(read_all(file_), ::testing::Not(HasSubstr("colour")));
}

TEST_F(PrefsFileTest, LongListsAreKeptAsStored) {
  // Neither direction shortens the lists or checks that the documents exist: every entry comes
  // back, in order.
  Prefs p;
  for (int i = 0; i < 25; ++i) p.recent.push_back("/docs/" + std::to_string(i) + ".pdf");
  for (int i = 0; i < 450; ++i)
    p.reading.push_back(spot("/gone/" + std::to_string(i), 1, 0.5f, ZoomMode::fit_width(), PageLayout::Continuous));
  save_prefs(p);
  const Prefs back = load_prefs();
  EXPECT_EQ(back.recent.size(), 25u);
  EXPECT_EQ(back.reading.size(), 450u);
  EXPECT_EQ(back, p);
}

TEST_F(PrefsFileTest, StaleTemporaryFileIsOverwritten) {
  fs::create_directories(data_);
  // Longer than the default record, so a save that wrote over it without emptying it first would
  // leave a tail of x behind.
  write_all(tmp_, std::string(10000, 'x'));
  save_prefs(Prefs{});
  EXPECT_EQ(read_all(file_), prefs_to_json(Prefs{}, true));
  EXPECT_EQ(load_prefs(), Prefs{});
}

TEST_F(PrefsFileTest, FailedWriteKeepsTheOldFile) {
  const Prefs old = with([](Prefs& p) { p.dark_pages = true; });
  // Also creates the data folder, which the next step needs.
  save_prefs(old);
  fs::create_directory(tmp_);  // the temporary file cannot be made
  // A folder cannot be opened for writing, so the save gives up before it touches the old file. It
  // must also return normally, since an exception would fail the test.
  save_prefs(Prefs{});
  EXPECT_EQ(read_all(file_), prefs_to_json(old, true));
  EXPECT_EQ(load_prefs(), old);
}

// Does without the fixture because it needs its own folder setting. /dev/null is not a folder, so
// nothing can be created below it, even by the superuser. Both calls must return normally, with
// nothing stored.
TEST(PrefsFile, DataFolderThatCannotBeMadeIsIgnored) {
  EnvGuard data_env{"NORVANE_DATA_DIR", "/dev/null/norvane"};
  save_prefs(sample_prefs());
  EXPECT_EQ(load_prefs(), Prefs{});
}

}  // namespace
}  // namespace norvane
