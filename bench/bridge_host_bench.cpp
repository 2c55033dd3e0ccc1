// The host's own share of a bridge round trip: decoding the message text,
// the permission check, dispatch and the answer's text, for a main-thread
// command and a task (run in place, and through a pool thread and back),
// against the refusal a raw script message gets.
#include <condition_variable>
#include <mutex>
#include <optional>

#include "../tests/fake_shell.h"
#include "acl.h"
#include "bridge.h"
#include "commands/command_table.h"
#include "ratio_reporter.h"
#include "services/service_ops.h"
#include "task_pool.h"

namespace {

using namespace app_lib;

struct Host {
  explicit Host(TaskRunner runner) : dispatcher(commands::command_table(), std::move(runner)) {
    bridge.emplace(acl::Authority::compiled(), dispatcher, services::make_service_ops(state), events,
                   std::vector<std::string>{"vask-app://app"}, [] { return std::string("bench-secret"); });
    (void)bridge->script_for_next_document();
    bridge->document_committed();
  }

  // Sends and waits for the answer, which a task gives from its own thread.
  void call(std::string text, std::string key = "") {
    shell::BridgeMessage m;
    m.text = std::move(text);
    m.key = std::move(key);
    m.window_label = m.webview_label = "main";
    m.page_uri = "vask-app://app/index.html";
    answered = false;
    bridge->handle(app, std::move(m), [this](Result<std::string> r) {
      benchmark::DoNotOptimize(r);
      std::lock_guard lock(mutex);
      answered = true;
      done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [this] { return answered; });
  }

  services::ServiceState state;
  testing::FakeApp app;
  EventHub events;
  Dispatcher dispatcher;
  std::optional<Bridge> bridge;
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
};

const std::string kHomeDir = R"({"nonce":"bench-secret","cmd":"get_home_dir","args":{},"bytes":false})";
const std::string kFileExists = R"({"nonce":"bench-secret","cmd":"file_exists","args":{"path":"/tmp"},"bytes":false})";

void BM_RawRefusal(benchmark::State& state) {
  Host host([](std::function<void()> t) { t(); });
  for (auto _ : state) host.call("", "x");
}

void BM_MainThreadCommand(benchmark::State& state) {
  Host host([](std::function<void()> t) { t(); });
  for (auto _ : state) host.call(kHomeDir);
}

void BM_TaskInPlace(benchmark::State& state) {
  Host host([](std::function<void()> t) { t(); });
  for (auto _ : state) host.call(kFileExists);
}

void BM_TaskOnPool(benchmark::State& state) {
  TaskPool pool(2);
  Host host([&pool](std::function<void()> t) { pool.submit(std::move(t)); });
  for (auto _ : state) host.call(kFileExists);
}

BENCHMARK(BM_RawRefusal);
BENCHMARK(BM_MainThreadCommand);
BENCHMARK(BM_TaskInPlace);
BENCHMARK(BM_TaskOnPool)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_MainThreadCommand", "BM_RawRefusal"},
                          {"BM_TaskInPlace", "BM_RawRefusal"},
                          {"BM_TaskOnPool", "BM_RawRefusal"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
