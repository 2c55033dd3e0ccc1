// list_directory against a plain walk of the same folder: readdir plus lstat of
// each entry, with no entries built and no sort.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/allocator_tuning.h"
#include "commands/fs.h"
#include "ratio_reporter.h"

namespace {

namespace fs = app_lib::commands::fs;

constexpr int kSizes[] = {10000, 100000};

// Names as a user's folders hold them: mixed case, extensions, spaces, about
// one in twenty with non-ASCII letters.
std::string name_for(std::uint32_t i, std::uint64_t& seed) {
  static const char* const kStems[] = {"Report",
                                       "img",
                                       "notes",
                                       "Invoice",
                                       "DSC",
                                       "draft",
                                       "Budget",
                                       "scan",
                                       "Caf\xC3\xA9",
                                       "\xC3\x9C"
                                       "bersicht",
                                       "README",
                                       "photo"};
  static const char* const kExtensions[] = {".pdf", ".JPG", ".txt", ".docx", "", ".tar.gz", ".md", ".PNG"};
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  const auto r = static_cast<std::uint32_t>(seed >> 33);
  std::string name = kStems[r % 12];
  name += (r >> 4) % 3 == 0 ? " " : "_";
  name += std::to_string(i);
  name += kExtensions[(r >> 8) % 8];
  return name;
}

class Folders {
 public:
  Folders() {
    char root[] = "/tmp/vask-list-bench-XXXXXX";
    root_ = ::mkdtemp(root);
  }
  ~Folders() { std::filesystem::remove_all(root_); }

  const std::string& folder(int entries) {
    auto it = paths_.find(entries);
    if (it != paths_.end()) return it->second;
    const std::string path = root_ + "/" + std::to_string(entries);
    ::mkdir(path.c_str(), 0755);
    std::uint64_t seed = 42;
    for (int i = 0; i < entries; ++i) {
      const std::string name = path + "/" + name_for(static_cast<std::uint32_t>(i), seed);
      if (i % 10 == 0) {
        ::mkdir(name.c_str(), 0755);
      } else {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
      }
    }
    return paths_.emplace(entries, path).first->second;
  }

 private:
  std::string root_;
  std::map<int, std::string> paths_;
};

Folders& folders() {
  static Folders f;
  return f;
}

void BM_ListDirectory(benchmark::State& state) {
  const std::string& path = folders().folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto listed = fs::list_directory(path);
    if (!listed.ok() || listed->size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("listing failed");
      break;
    }
    benchmark::DoNotOptimize(listed->data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The baseline: what any listing must do at least, statting by full path.
void BM_ReaddirLstat(benchmark::State& state) {
  const std::string& path = folders().folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DIR* dir = ::opendir(path.c_str());
    std::uint64_t total = 0;
    std::string full;
    while (const dirent* e = ::readdir(dir)) {
      full.assign(path).append("/").append(e->d_name);
      struct stat st;
      if (::lstat(full.c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_size);
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same walk statting relative to the open folder, as list_directory does.
void BM_ReaddirFstatat(benchmark::State& state) {
  const std::string& path = folders().folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DIR* dir = ::opendir(path.c_str());
    std::uint64_t total = 0;
    while (const dirent* e = ::readdir(dir)) {
      struct stat st;
      if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        total += static_cast<std::uint64_t>(st.st_size);
      }
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The sort alone, over entries listed once, to show its share.
void BM_SortEntries(benchmark::State& state) {
  const auto listed = fs::list_directory(folders().folder(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<fs::FileEntry> entries = *listed;
    state.ResumeTiming();
    fs::sort_entries(entries);
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ListDirectory)->Apply(sizes);
BENCHMARK(BM_ReaddirLstat)->Apply(sizes);
BENCHMARK(BM_ReaddirFstatat)->Apply(sizes);
BENCHMARK(BM_SortEntries)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  // The program tunes its allocator the same way at start; with glibc's
  // defaults the entry vector is mmapped afresh on each call and page faults
  // outweigh building the entries.
  app_lib::assets::tune_allocator_for_asset_serving();
  benchmark::Initialize(&argc, argv);
  // Made and flushed before any timing, so that the write-back of new inodes
  // does not land on whichever benchmark runs first.
  for (int n : kSizes) folders().folder(n);
  ::sync();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int n : kSizes) {
    const std::string arg = "/" + std::to_string(n);
    pairs.emplace_back("BM_ListDirectory" + arg, "BM_ReaddirLstat" + arg);
    pairs.emplace_back("BM_ListDirectory" + arg, "BM_ReaddirFstatat" + arg);
    pairs.emplace_back("BM_SortEntries" + arg, "BM_ReaddirLstat" + arg);
  }
  RatioReporter reporter(pairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
