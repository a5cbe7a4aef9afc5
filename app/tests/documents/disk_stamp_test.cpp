#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "documents/disk_stamp.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) {
  test::write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// What another program does to a file after its stamp was recorded, and whether a save
// then sees the file as changed.
TEST(DiskStamp, AFileChangedOrReplacedBehindTheProgramIsSeen) {
  const fs::path dir = test::temp_folder("norvane-stamp");
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> change;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"left alone", [](const fs::path&) {}, false},
      {"rewritten in place, longer", [](const fs::path& f) { write_text(f, "%PDF-1.7 mine, and more"); }, true},
      {"touched, same bytes",
       [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(5)); }, true},
      // cp -p other x.tmp; mv x.tmp doc: another file of the same size and time.
      {"replaced by a rename, same size and time",
       [](const fs::path& f) {
         const fs::path other = f.string() + ".tmp";
         write_text(other, "%PDF-1.7 your");
         fs::last_write_time(other, fs::last_write_time(f));
         fs::rename(other, f);
       },
       true},
      // Rewritten in place with the same size, the modification time put back: the
      // kernel moves the change time with the write, on its clock's next tick at the latest.
      {"rewritten in place, same size and time",
       [](const fs::path& f) {
         const fs::file_time_type modified = fs::last_write_time(f);
         const std::optional<std::int64_t> before = platform::status_change_time(f);
         for (int i = 0; i < 100'000 && platform::status_change_time(f) == before; ++i) {
           write_text(f, i % 2 ? "%PDF-1.7 mine" : "%PDF-1.7 MINE");
           fs::last_write_time(f, modified);
         }
       },
       true},
      {"removed", [](const fs::path& f) { fs::remove(f); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "doc.pdf";
    write_text(file, "%PDF-1.7 mine");
    const std::optional<DiskStamp> recorded = read_disk_stamp(file);
    ASSERT_TRUE(recorded);
    c.change(file);
    if (c.name.ends_with("same size and time")) {
      // The case is the one it claims to be: only the file's identity, or its change
      // time, tells it apart.
      const std::optional<DiskStamp> now = read_disk_stamp(file);
      ASSERT_TRUE(now);
      EXPECT_EQ(now->size, recorded->size);
      EXPECT_EQ(now->modified, recorded->modified);
      if (c.name.starts_with("rewritten")) {
        EXPECT_EQ(now->identity, recorded->identity);
      }
    }
    EXPECT_EQ(changed_on_disk(recorded, file), c.changed);
    // A stamp taken again (as after a save here) matches the file as it is now.
    EXPECT_FALSE(changed_on_disk(read_disk_stamp(file), file));
  }
  // Nothing recorded (a document not read from this file): no change.
  EXPECT_FALSE(changed_on_disk(std::nullopt, dir / "doc.pdf"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace norvane
