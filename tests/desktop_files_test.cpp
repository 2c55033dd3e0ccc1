// The two file roads of window `main`: files of the last native drop read
// back by the page, and downloads saved under names that never overwrite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "downloads.h"
#include "dropped_files.h"

namespace app_lib {
namespace {

namespace fs = std::filesystem;

// A folder of its own for one test, deleted with its contents when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vask-files-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given and creates the folder, so it needs a
    // writable string and not a constant.
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string file(const std::string& name, const std::string& content) const {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct NameCase {
  const char* suggested;
  const char* safe;
};

class SafeDownloadName : public ::testing::TestWithParam<NameCase> {};

// Both slash kinds separate parts, so a Windows path is cut down as well. When nothing is left, as
// for ".." or an empty name, the fixed name "download" is used.
TEST_P(SafeDownloadName, KeepsOnlyALastPartWithoutControlsOrLeadingDots) {
  EXPECT_EQ(safe_download_name(GetParam().suggested), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Names, SafeDownloadName,
                         ::testing::Values(NameCase{"report.pdf", "report.pdf"}, NameCase{"../../etc/passwd", "passwd"},
                                           NameCase{"C:\\Users\\x\\evil.exe", "evil.exe"},
                                           NameCase{"a\nb\tc.txt", "abc.txt"}, NameCase{".bashrc", "bashrc"},
                                           NameCase{"..", "download"}, NameCase{"", "download"},
                                           NameCase{"  spaced  .txt ", "spaced  .txt"},
                                           NameCase{"Grüße über.txt", "Grüße über.txt"}));

TEST(SafeDownloadName, LongNamesAreCutAtACharacterBoundary) {
  std::string name;
  // 150 characters make 300 bytes, 304 with the extension, which is well over the limit of 200.
  for (int i = 0; i < 150; ++i) name += "ü";  // two bytes each
  const std::string safe = safe_download_name(name + ".txt");
  EXPECT_LE(safe.size(), 200u);
  // Every character here takes two bytes and the extension four, so an odd length can only come
  // from a split character.
  EXPECT_EQ(safe.size() % 2, 0u) << "a character was cut in half";
}

TEST(ReserveDownloadPath, NeverOverwritesAndCountsUpBeforeTheExtension) {
  TempDir dir;
  dir.file("report.pdf", "old");
  // report.pdf exists already, so the first free name is "report (1).pdf". Reserving creates that
  // file, which is why the second call moves on to (2) although nothing has been written yet.
  auto first = reserve_download_path(dir.path(), "report.pdf");
  auto second = reserve_download_path(dir.path(), "report.pdf");
  auto plain = reserve_download_path(dir.path(), "README");
  auto plain_again = reserve_download_path(dir.path(), "README");
  ASSERT_TRUE(first && second && plain && plain_again);
  EXPECT_EQ(*first, dir.path() + "/report (1).pdf");
  EXPECT_EQ(*second, dir.path() + "/report (2).pdf");
  EXPECT_EQ(*plain, dir.path() + "/README");
  EXPECT_EQ(*plain_again, dir.path() + "/README (1)");
  // The file that was there before keeps its content.
  std::ifstream old(dir.path() + "/report.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
  EXPECT_EQ(fs::file_size(*first), 0u) << "the reserved file is empty until WebKit writes it";
}

TEST(ReserveDownloadPath, AMissingFolderIsAFailure) {
  EXPECT_FALSE(reserve_download_path("/nonexistent/folder", "a.txt"));
}

TEST(DownloadEvent, NamesTheOutcome) {
  // The result is a pair: the event's name and its JSON payload.
  auto [done, finished] = download_event({true, "/home/u/Downloads/a (1).pdf", "a (1).pdf", ""});
  EXPECT_EQ(done, "download:finished");
  EXPECT_EQ(finished.dump(), R"({"name":"a (1).pdf","path":"/home/u/Downloads/a (1).pdf"})");
  auto [failed, payload] = download_event({false, "", "a.pdf", "disk full"});
  EXPECT_EQ(failed, "download:failed");
  // Keys come out in alphabetical order, so message stands before name. A failed download carries
  // no path.
  EXPECT_EQ(payload.dump(), R"({"message":"disk full","name":"a.pdf"})");
}

TEST(DroppedQueryPath, DecodesOnlyAnAbsolutePath) {
  // %2F decodes to a slash and the two bytes %C3%BC to one ü. The check for an absolute path has
  // to look at the decoded text, since the raw value starts with a percent sign.
  EXPECT_EQ(dropped_query_path("path=%2Fhome%2Fu%2Fa%20b%C3%BC.txt"), "/home/u/a bü.txt");
  EXPECT_EQ(dropped_query_path("?x=1&path=%2Ftmp%2Fa"), "/tmp/a");
  EXPECT_EQ(dropped_query_path("path=relative.txt"), std::nullopt);
  // An escape cut off after one digit refuses the whole path instead of being passed on as it
  // stands.
  EXPECT_EQ(dropped_query_path("path=%2Ftmp%2"), std::nullopt);
  // A decoded NUL would end the path early in system calls, so it is refused.
  EXPECT_EQ(dropped_query_path("path=%2Ftmp%00x"), std::nullopt);
  EXPECT_EQ(dropped_query_path("other=%2Ftmp"), std::nullopt);
}

TEST(DroppedFiles, OnlyPathsOfTheLastDropWithinTwoMinutes) {
  DroppedFiles files;
  const auto at = DroppedFiles::Clock::now();
  files.record({"/a/one.txt", "/a/two.txt"}, at);
  // The time is handed in, so both sides of the 120-second limit can be tried without waiting.
  EXPECT_TRUE(files.allows("/a/one.txt", at + std::chrono::seconds(119)));
  EXPECT_FALSE(files.allows("/a/one.txt", at + std::chrono::seconds(121)));
  EXPECT_FALSE(files.allows("/a/three.txt", at));
  // Paths are compared as text: this one leads to the same file but was not in the drop.
  EXPECT_FALSE(files.allows("/a/../a/one.txt", at)) << "only the exact path dropped";
  files.record({"/b/new.txt"}, at);
  EXPECT_FALSE(files.allows("/a/two.txt", at)) << "a new drop replaces the last";
}

TEST(ReadDroppedFile, ReadsRegularFilesTellsFoldersAndRefusesLinks) {
  TempDir dir;
  // The length is given because the first byte is a NUL; the content also holds 0xff, so reading
  // it as text would show.
  const std::string bytes("\0\x01\xff text", 8);
  const std::string file = dir.file("a b.bin", bytes);
  const std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  fs::create_directory(dir.path() + "/folder");

  DroppedRead read = read_dropped_file(file);
  EXPECT_EQ(read.kind, DroppedRead::Kind::File);
  EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), bytes);
  EXPECT_EQ(read_dropped_file(dir.path() + "/folder").kind, DroppedRead::Kind::Folder);
  // The link leads to a readable regular file, yet it is reported as missing, just like a path
  // that does not exist.
  EXPECT_EQ(read_dropped_file(link).kind, DroppedRead::Kind::Missing);
  EXPECT_EQ(read_dropped_file(dir.path() + "/gone").kind, DroppedRead::Kind::Missing);
  // A device is neither a regular file nor a folder.
  EXPECT_EQ(read_dropped_file("/dev/null").kind, DroppedRead::Kind::Missing);
}

}  // namespace
}  // namespace app_lib
