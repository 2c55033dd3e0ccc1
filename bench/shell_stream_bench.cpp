// 200 MB of output through run_command_stream against the same program piped
// to /dev/null, and against the host reading the same pipe in 4 KiB reads
// without events. Reports MB/s, events per second and how far the host's
// resident memory rose above its level before the run (it must stay flat).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "commands/shell.h"
#include "event_hub.h"
#include "loop_app.h"
#include "ratio_reporter.h"

extern char** environ;

namespace {

using app_lib::commands::shell::run_command;
using app_lib::commands::shell::run_command_stream;

constexpr std::int64_t kBytes = 200LL * 1024 * 1024;  // head's "200M"
const std::vector<std::string> kHeadArgs = {"-c", "200M", "/dev/zero"};
// Printable output: 64-character lines, so JSON escapes only the newlines.
const std::string kTextSource = "yes " + std::string(63, 'x') + " | head -c 200M";

std::int64_t resident_kb() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What a run delivered, filled in by the reader thread.
struct Delivery {
  std::mutex mu;
  std::condition_variable done_cv;
  bool done = false;
  std::int64_t bytes = 0;
  std::int64_t events = 0;
  std::int64_t peak_kb = 0;
  int exit_code = 0;
  int escape_extra = 5;  // what an escape adds to a byte in the JSON text

  void take(const std::string& event, const nlohmann::json& payload) {
    if (event == "shell:exit") {
      std::lock_guard lock(mu);
      exit_code = payload.get<int>();
      done = true;
      done_cv.notify_all();
      return;
    }
    bytes += static_cast<std::int64_t>(payload.get_ref<const std::string&>().size());
    if (++events % 1024 == 0) peak_kb = std::max(peak_kb, resident_kb());
  }

  void wait() {
    std::unique_lock lock(mu);
    done_cv.wait(lock, [&] { return done; });
  }
};

// What the page is handed: the event's JSON text. NUL bytes are written as
// the six characters \u0000, newlines as \n.
void take_text(Delivery& delivery, const std::string& event, const std::string& json) {
  if (event == "shell:exit") return delivery.take(event, nlohmann::json::parse(json));
  // Every byte of the NUL output is escaped, so its count needs no scan.
  if (delivery.escape_extra == 5) {
    delivery.bytes += static_cast<std::int64_t>((json.size() - 2) / 6);
    if (++delivery.events % 1024 == 0) delivery.peak_kb = std::max(delivery.peak_kb, resident_kb());
    return;
  }
  std::size_t escapes = 0;
  for (const char* p = json.data(); (p = static_cast<const char*>(std::memchr(p, '\\', json.data() + json.size() - p)));
       p += 2) {
    ++escapes;
  }
  delivery.bytes += static_cast<std::int64_t>(json.size() - 2 - escapes * delivery.escape_extra);
  if (++delivery.events % 1024 == 0) delivery.peak_kb = std::max(delivery.peak_kb, resident_kb());
}

void report(benchmark::State& state, std::int64_t events, std::int64_t growth_kb) {
  state.SetBytesProcessed(state.iterations() * kBytes);
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
  state.counters["rss_growth_kb"] = static_cast<double>(growth_kb);
  state.counters["rss_kb"] = static_cast<double>(resident_kb());
}

// First argument 0: the sink takes each event on the reader's thread; 1: the
// host's event hub hands each one to a main loop of its own thread, as the
// program does. Second argument 0: NUL bytes from /dev/zero; 1: text lines.
void BM_Stream(benchmark::State& state) {
  std::int64_t events = 0, growth_kb = 0;
  for (auto _ : state) {
    // The sink is shared with the reader thread, which may still be leaving
    // it when the exit has been seen here.
    auto delivery = std::make_shared<Delivery>();
    const bool text = state.range(1) == 1;
    delivery->escape_extra = text ? 1 : 5;
    app_lib::EventSink sink = [delivery](const std::string& event, nlohmann::json payload) {
      delivery->take(event, payload);
    };
    if (state.range(0) == 1) {
      // Lives as long as the reader holds the sink; the loop ends (running
      // what was posted) before the hub its work refers to.
      struct MainLoop {
        app_lib::EventHub hub;
        std::unique_ptr<app_lib::testing::LoopApp> app;
        ~MainLoop() {
          hub.detach();
          app.reset();
        }
      };
      auto main_loop = std::make_shared<MainLoop>();
      main_loop->app = std::make_unique<app_lib::testing::LoopApp>(
          [delivery](const std::string& event, const std::string& json) { take_text(*delivery, event, json); });
      main_loop->hub.attach(main_loop->app.get());
      sink = [main_loop](const std::string& event, nlohmann::json payload) {
        main_loop->hub.emit(event, std::move(payload));
      };
    }
    const std::int64_t before_kb = resident_kb();
    delivery->peak_kb = before_kb;
    auto pid = text ? run_command_stream("/bin/sh", {"-c", kTextSource}, std::nullopt, sink)
                    : run_command_stream("head", kHeadArgs, std::nullopt, sink);
    if (!pid) {
      state.SkipWithError(pid.error().c_str());
      return;
    }
    delivery->wait();
    if (delivery->bytes != kBytes || delivery->exit_code != 0) state.SkipWithError("output incomplete");
    events += delivery->events;
    growth_kb = std::max(growth_kb, delivery->peak_kb - before_kb);
  }
  report(state, events, growth_kb);
}

void BM_PipeToDevNull(benchmark::State& state) {
  const std::string source = state.range(0) == 1 ? kTextSource : "head -c 200M /dev/zero";
  for (auto _ : state) {
    auto output = run_command("/bin/sh", {"-c", source + " | cat > /dev/null"}, std::nullopt);
    if (!output || output->exit_code != 0) state.SkipWithError("pipeline failed");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// The host reading the child's pipe itself, 4 KiB at a time, with no events.
void BM_HostReadsPipe(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return state.SkipWithError("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv = {const_cast<char*>("head")};
    for (const auto& arg : kHeadArgs) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "head", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) return state.SkipWithError("spawn");
    char buffer[4096];
    std::int64_t total = 0;
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) total += got;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (total != kBytes) state.SkipWithError("output incomplete");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

BENCHMARK(BM_Stream)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_PipeToDevNull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HostReadsPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Time ratios: a throughput of at least a quarter of the pipe's is a ratio of at most 4.
  RatioReporter reporter({{"BM_Stream/0/0", "BM_PipeToDevNull/0"},
                          {"BM_Stream/1/0", "BM_PipeToDevNull/0"},
                          {"BM_Stream/0/0", "BM_HostReadsPipe"},
                          {"BM_Stream/1/0", "BM_HostReadsPipe"},
                          {"BM_Stream/0/1", "BM_PipeToDevNull/1"},
                          {"BM_Stream/1/1", "BM_PipeToDevNull/1"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
