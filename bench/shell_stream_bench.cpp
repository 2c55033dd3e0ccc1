// 200 MB of output through run_command_stream against the same program piped
// to /dev/null, and against the host reading the same pipe in 4 KiB reads
// without events. Reports MB/s, events per second and how far the host's
// resident memory rose above its level before the run (it must stay flat).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "commands/shell.h"
#include "ratio_reporter.h"

extern char** environ;

namespace {

using app_lib::commands::shell::run_command;
using app_lib::commands::shell::run_command_stream;

constexpr std::int64_t kBytes = 200LL * 1024 * 1024;  // head's "200M"
const std::vector<std::string> kHeadArgs = {"-c", "200M", "/dev/zero"};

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

// Stands in for the main loop: a queue of depth one between the reader and
// the thread that takes the events, so the reader waits whenever the previous
// event has not been taken yet, as with the page bridge.
class MainLoopStandIn {
 public:
  explicit MainLoopStandIn(std::shared_ptr<Delivery> delivery)
      : delivery_(std::move(delivery)), thread_([this] { loop(); }) {}
  ~MainLoopStandIn() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  void hand_over(const std::string& event, nlohmann::json payload) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !slot_; });
    slot_.emplace(event, std::move(payload));
    cv_.notify_all();
  }

 private:
  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return slot_ || stop_; });
      if (stop_) return;
      auto [event, payload] = std::move(*slot_);
      slot_.reset();
      cv_.notify_all();
      lock.unlock();
      delivery_->take(event, payload);
      lock.lock();
    }
  }

  std::shared_ptr<Delivery> delivery_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<std::pair<std::string, nlohmann::json>> slot_;
  bool stop_ = false;
  std::thread thread_;
};

void report(benchmark::State& state, std::int64_t events, std::int64_t growth_kb) {
  state.SetBytesProcessed(state.iterations() * kBytes);
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
  state.counters["rss_growth_kb"] = static_cast<double>(growth_kb);
  state.counters["rss_kb"] = static_cast<double>(resident_kb());
}

// Argument 0: the sink takes each event on the reader's thread; 1: it hands
// each one to another thread and waits until it is taken.
void BM_Stream(benchmark::State& state) {
  std::int64_t events = 0, growth_kb = 0;
  for (auto _ : state) {
    // The sink is shared with the reader thread, which may still be leaving
    // it when the exit has been seen here.
    auto delivery = std::make_shared<Delivery>();
    app_lib::EventSink sink = [delivery](const std::string& event, nlohmann::json payload) {
      delivery->take(event, payload);
    };
    if (state.range(0) == 1) {
      sink = [main_loop = std::make_shared<MainLoopStandIn>(delivery)](const std::string& event,
                                                                       nlohmann::json payload) {
        main_loop->hand_over(event, std::move(payload));
      };
    }
    const std::int64_t before_kb = resident_kb();
    delivery->peak_kb = before_kb;
    auto pid = run_command_stream("head", kHeadArgs, std::nullopt, sink);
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
  for (auto _ : state) {
    auto output = run_command("/bin/sh", {"-c", "head -c 200M /dev/zero | cat > /dev/null"}, std::nullopt);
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

BENCHMARK(BM_Stream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PipeToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HostReadsPipe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Time ratios: a throughput of at least a quarter of the pipe's is a ratio of at most 4.
  RatioReporter reporter({{"BM_Stream/0", "BM_PipeToDevNull"},
                          {"BM_Stream/1", "BM_PipeToDevNull"},
                          {"BM_Stream/0", "BM_HostReadsPipe"},
                          {"BM_Stream/1", "BM_HostReadsPipe"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
