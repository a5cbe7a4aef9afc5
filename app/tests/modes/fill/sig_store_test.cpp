/*
 * Checks the store that keeps each signature as a picture file with an index.json listing them.
 * Ids and index text are tested as plain functions first, then saving, listing, deleting and
 * sweeping on disk. Kept signatures enter the index newest first, while one-time ones go to the
 * temp folder under a "once-" id and are not listed. The list is held in memory, so a test that
 * changes files by hand must call sig_list_reload before the list shows it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/folders.h"
#include "modes/fill/sig_store.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

// Four bytes a pixel: 3 × 2 × 4 = 24.
RgbaPicture small_picture() { return RgbaPicture{3, 2, std::vector<std::uint8_t>(24, 200)}; }

// A fresh data and cache folder for each test, and a list read afresh.
struct Folders {
  test::EnvGuard data{"NORVANE_DATA_DIR", test::temp_folder("sig-data").string()};
  test::EnvGuard cache{"NORVANE_CACHE_DIR", test::temp_folder("sig-cache").string()};
  // The guards are members, so the folders are already switched when this runs, and they are
  // switched back only after the destructor's own reload.
  Folders() { sig_list_reload(); }
  ~Folders() { sig_list_reload(); }
};

// Reads the file itself, so the checks don't depend on the list in memory.
std::string index_text() {
  const auto bytes = test::read_file(signatures_dir() / "index.json");
  return std::string(bytes.begin(), bytes.end());
}

TEST(SigStore, IdsAndIndexText) {
  // The id is the first number in hex, a dash and the second number in hex, so 26 ends as 1a. The
  // flag puts "once-" in front.
  EXPECT_EQ(sig_make_id(static_cast<unsigned __int128>(1735689600123456789ull), 0, false), "1816687ec7b2cd15-0");
  EXPECT_EQ(sig_make_id(static_cast<unsigned __int128>(1735689600123456789ull), 26, true), "once-1816687ec7b2cd15-1a");
  for (const char* good : {"1816687ec7b2cd15-0", "once-ab-1"}) EXPECT_TRUE(sig_id_valid(good)) << good;
  // An id becomes part of a file name, so path characters, an extension or a missing half must all
  // be refused.
  for (const char* bad : {"../../x", "ab", "-1", "ab-", "ab-1/..", "once-", "once-../x-1", "ab-1.png"})
    EXPECT_FALSE(sig_id_valid(bad)) << bad;

  EXPECT_EQ(sig_index_text({}), "[]");
  EXPECT_EQ(sig_index_text({{"b-1", "draw"}, {"a-0", "odd\"kind"}}),
            "[\n  {\n    \"id\": \"b-1\",\n    \"kind\": \"draw\"\n  },\n  {\n    \"id\": \"a-0\",\n    \"kind\": "
            "\"odd\\\"kind\"\n  }\n]");
  // The two forms of an entry; ids the store would not write are dropped.
  auto parsed =
      sig_index_parse(R"( [{"kind":"type","x":[1],"id":"a-1"},["b-2","draw"],{"id":"../../x","kind":"draw"}])");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, (std::vector<Sig>{{"a-1", "type"}, {"b-2", "draw"}}));
  // A bad id above costs only its own entry, but these faults refuse the whole text: a missing
  // kind, an object in place of the list, text after the end, and an id that is a number.
  for (const char* bad :
       {R"([{"id":"a-1"}])", R"({"id":"a-1","kind":"draw"})", R"([] x)", R"([{"id":1,"kind":"draw"}])"})
    EXPECT_FALSE(sig_index_parse(bad)) << bad;
}

TEST(SigStore, KeptAndOneTimeSignatures) {
  Folders folders;
  EXPECT_TRUE(sig_list().empty());
  const auto first = sig_save(small_picture(), "type", true);
  const auto second = sig_save(small_picture(), "draw", true);
  const auto once = sig_save(small_picture(), "draw", false);
  ASSERT_TRUE(first && second && once);
  EXPECT_NE(first->id, second->id);
  EXPECT_EQ(sig_list(), (std::vector<Sig>{*second, *first}));
  EXPECT_EQ(index_text(), sig_index_text({*second, *first}));
  EXPECT_EQ(once->id.rfind("once-", 0), 0u);
  EXPECT_TRUE(fs::exists(temp_dir() / (once->id + ".png")));
  const auto back = sig_load_image(*first);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->height, 2u);

  // A picture removed by hand is not listed (read afresh).
  fs::remove(sig_file_path(first->id));
  sig_list_reload();
  EXPECT_EQ(sig_list(), (std::vector<Sig>{*second}));
  EXPECT_TRUE(sig_delete(second->id));
  // The first signature's entry is gone too: the index is written from the list, which had already
  // dropped it for its missing picture.
  EXPECT_EQ(index_text(), "[]");
  EXPECT_FALSE(fs::exists(sig_file_path(second->id)));

  // Leftover one-time pictures are swept, nothing else in Temp.
  test::write_file(temp_dir() / "keep.png", std::vector<std::uint8_t>{1});
  sig_sweep_one_time();
  EXPECT_FALSE(fs::exists(temp_dir() / (once->id + ".png")));
  EXPECT_TRUE(fs::exists(temp_dir() / "keep.png"));
}

TEST(SigStore, OutsideIdsAndBrokenIndexesAreRefused) {
  Folders folders;
  // A file outside the folder that a crafted index points at.
  const fs::path victim = data_dir() / "x.png";
  test::write_file(victim, std::vector<std::uint8_t>{1});
  test::write_file(signatures_dir() / "index.json",
                   test::to_bytes(R"([{"id":"../x","kind":"draw"},{"id":"../../x","kind":"draw"}])"));
  EXPECT_TRUE(sig_list().empty());
  EXPECT_FALSE(sig_delete("../x"));
  EXPECT_FALSE(sig_delete("../../x"));
  EXPECT_TRUE(fs::exists(victim));

  // A malformed index is kept aside, never replaced by a list of one.
  const std::string broken = R"([{"id":"a-1","kind":"draw"},)";
  test::write_file(signatures_dir() / "index.json", test::to_bytes(broken));
  sig_list_reload();
  EXPECT_TRUE(sig_list().empty());
  // The save goes through despite the malformed index, whose exact bytes move to index.json.bad.
  ASSERT_TRUE(sig_save(small_picture(), "draw", true));
  const auto kept = test::read_file(signatures_dir() / "index.json.bad");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), broken);

  // An index that can't be written fails the save and leaves no picture behind.
  fs::remove(signatures_dir() / "index.json");
  // A folder with something in it now holds the index's name, so no file can be written or renamed
  // over it.
  fs::create_directories(signatures_dir() / "index.json" / "in-the-way");
  const auto before = std::distance(fs::directory_iterator(signatures_dir()), fs::directory_iterator());
  EXPECT_FALSE(sig_save(small_picture(), "draw", true));
  // The same number of entries as before means the failed save left no stray picture.
  EXPECT_EQ(std::distance(fs::directory_iterator(signatures_dir()), fs::directory_iterator()), before);
}

TEST(SigStore, SampleStrokes) {
  const auto strokes = sig_sample_strokes();
  ASSERT_EQ(strokes.size(), 2u);
  // Points 0 to 60, running from x = 40 to x = 420.
  ASSERT_EQ(strokes[0].size(), 61u);
  EXPECT_EQ(strokes[1].size(), 3u);
  EXPECT_FLOAT_EQ(strokes[0][0].x, 40);
  EXPECT_FLOAT_EQ(strokes[0][0].y, 92);
  EXPECT_FLOAT_EQ(strokes[0][60].x, 420);
}

}  // namespace
}  // namespace norvane
