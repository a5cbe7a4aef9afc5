/*
 * Checks how the text of a release manifest becomes a Manifest or a Malformed error. The tests
 * start from one complete JSON document, change or remove single members, turn it back into text
 * and parse that. A required member that is missing or of the wrong type refuses the whole
 * manifest, while an optional one falls back to its default. Cases that a JSON value can't hold
 * are made by editing the text itself.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "updater/manifest.h"
#include "updater/update_site.h"

namespace norvane {
namespace {

using Json = nlohmann::json;

Json good_manifest() {
  // The library reads a braced list as an object when each element is a pair that starts with a
  // string, and as an array otherwise. So "architectures" becomes an array and "future" an object.
  return Json{{"app", "NorvaneApp"},
              {"displayName", "Norvane"},
              {"version", "1.0.1"},
              {"build", 202611181200u},
              {"minimumSystemVersion", "5.10.0"},
              {"architectures", {"x64", "arm64"}},
              {"url", "/apps/norvane-linux/1.0.1/norvane-linux-1.0.1.zip"},
              {"size", 4823123u},
              {"sha256", std::string(64, 'A')},
              {"signature", std::string(86, 'A') + "=="},
              {"publishedAt", "2026-11-18T12:00:00Z"},
              {"notes", {"Faster opening", " ", "\t\u3000", 7, " Spaced "}},
              {"critical", true},
              {"future", {{"nested", 1}}}};
}

TEST(Manifest, ReadsEveryFieldAndIgnoresTheRest) {
  auto m = parse_manifest(good_manifest().dump());
  ASSERT_TRUE(m) << debug_text(m.error());
  EXPECT_EQ(m->app, "NorvaneApp");
  EXPECT_EQ(m->version, "1.0.1");
  EXPECT_EQ(m->build, 202611181200u);
  EXPECT_EQ(m->minimum_system_version, "5.10.0");
  EXPECT_EQ(m->architectures, (std::vector<std::string>{"x64", "arm64"}));
  EXPECT_EQ(m->size, 4823123u);
  // The upper-case digits come back as written; parsing doesn't change their case.
  EXPECT_EQ(m->sha256, std::string(64, 'A'));
  EXPECT_EQ(m->published_at, "2026-11-18T12:00:00Z");
  // Of the five notes two remain. The blank one, the one made of a tab and an ideographic space,
  // and the number are dropped, while " Spaced " keeps its blanks.
  EXPECT_EQ(m->notes, (std::vector<std::string>{"Faster opening", " Spaced "}));
  EXPECT_TRUE(m->critical);
}

TEST(Manifest, OptionalFieldsTakeTheirDefaults) {
  struct Case {
    const char* what;
    Json published_at, notes, critical;
  };
  // A null here means that the member is erased before parsing. In the mistyped row, a plain
  // string for the notes isn't taken as a single note.
  const Case cases[] = {{"absent", nullptr, nullptr, nullptr}, {"mistyped", 2026, "Faster opening", "yes"}};
  for (const auto& c : cases) {
    Json doc = good_manifest();
    for (auto [key, value] : {std::pair{"publishedAt", c.published_at}, {"notes", c.notes}, {"critical", c.critical}}) {
      if (value.is_null())
        doc.erase(key);
      else
        doc[key] = value;
    }
    auto m = parse_manifest(doc.dump());
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(m->published_at, std::nullopt) << c.what;
    EXPECT_TRUE(m->notes.empty()) << c.what;
    EXPECT_FALSE(m->critical) << c.what;
  }
}

TEST(Manifest, MissingOrMistypedRequiredFieldsAreUnreadable) {
  // The text names the built-in host because parse_manifest gets only the body and doesn't know
  // which site sent it.
  const std::string unreadable = "The release information on " + builtin_update_host() + " can’t be read.";
  struct Case {
    const char* key;
    Json value;  // null: the member is taken out
  };
  // Numbers must be written as non-negative integers: 1e3 is refused although its value is whole,
  // because it is stored as floating point. One wrong entry refuses the whole architectures list,
  // unlike the notes, where it is just left out.
  const Case cases[] = {
      {"app", nullptr},
      {"app", 1},
      {"version", nullptr},
      {"version", 101},
      {"build", nullptr},
      {"build", "202611181200"},
      {"build", 1.5},
      {"build", -1},
      {"build", 1e3},
      {"size", nullptr},
      {"size", "5"},
      {"size", -5},
      {"minimumSystemVersion", nullptr},
      {"minimumSystemVersion", 6},
      {"architectures", nullptr},
      {"architectures", "x64"},
      {"architectures", {"x64", 64}},
      {"url", nullptr},
      {"url", Json::array()},
      {"sha256", nullptr},
      {"sha256", false},
      {"signature", nullptr},
      {"signature", Json::object()},
  };
  for (const auto& c : cases) {
    Json doc = good_manifest();
    if (c.value.is_null())
      doc.erase(c.key);
    else
      doc[c.key] = c.value;
    auto m = parse_manifest(doc.dump());
    ASSERT_FALSE(m) << c.key << " = " << c.value.dump();
    EXPECT_EQ(m.error(), (UpdateError{UpdateErrorKind::Malformed, unreadable})) << c.key;
  }
  // A build beyond 64 bits, an exponent written in the text, and bodies that aren't
  // a JSON object.
  std::string big = good_manifest().dump();
  // This is 2^64, one more than an unsigned 64-bit integer holds, so it can't be set through the
  // Json value. The 12 is the number of digits replaced.
  big.replace(big.find("202611181200"), 12, "18446744073709551616");
  std::string exponent = good_manifest().dump();
  // The value stays 4823123, but the exponent makes the parser treat it as floating point.
  exponent.replace(exponent.find("4823123"), 7, "4823123e0");
  for (const std::string& body :
       {big, exponent, std::string("[1]"), std::string("not json"), std::string(""), std::string("\"text\"")}) {
    EXPECT_FALSE(parse_manifest(body)) << body;
  }
}

TEST(Manifest, DiagnosticTextNamesEveryField) {
  Manifest m;
  m.app = "NorvaneApp";
  m.notes = {"a"};
  // Unset members print as their defaults, with None for the absent date. Quotes inside a text are
  // escaped, as the second check shows.
  EXPECT_EQ(debug_text(m),
            "Manifest { app: \"NorvaneApp\", version: \"\", build: 0, minimum_system_version: \"\", architectures: [], "
            "url: \"\", size: 0, sha256: \"\", signature: \"\", published_at: None, notes: [\"a\"], critical: false }");
  EXPECT_EQ(debug_text(UpdateError{UpdateErrorKind::Size, "Too \"big\"."}),
            "UpdateError { kind: Size, message: \"Too \\\"big\\\".\" }");
}

}  // namespace
}  // namespace norvane
