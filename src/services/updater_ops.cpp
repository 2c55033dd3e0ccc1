// The updater service: check, download and install off the main thread, with
// replies and progress events handed back to it.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "log.h"
#include "services/service_ops.h"
#include "task_pool.h"
#include "updater/updater.h"

namespace app_lib::services {
namespace {

constexpr const char* kProgressEvent = "updater://progress";
// Chunks are summed into one event at most this often, so a large download
// does not flood the page; the page only adds the lengths up.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Main thread only.
struct UpdaterState {
  updater::Settings settings;
  std::optional<updater::Update> pending;  // what the last check found
  std::optional<updater::VerifiedDownload> downloaded;
  bool busy = false;
};

// Runs on a worker thread; every event goes through the main thread in order.
// Bytes that arrive inside one interval are sent when it ends, even when no
// further chunk comes to carry them (a stalled download still shows how far
// it got).
updater::ProgressSink progress_to_page(shell::App* app, EventHub* events) {
  struct Counter {
    std::mutex mutex;
    std::uint64_t unsent = 0;
    bool flush_due = false;  // a delayed flush is on its way
    bool finished = false;
    std::chrono::steady_clock::time_point last{};
  };
  auto counter = std::make_shared<Counter>();
  auto send = [app, events](nlohmann::json payload) {
    app->post([events, payload = std::move(payload)] { events->emit(kProgressEvent, payload); });
  };
  // Caller holds the mutex.
  auto flush_locked = [counter, send] {
    if (counter->unsent == 0) return;
    send({{"event", "Progress"}, {"data", {{"chunkLength", counter->unsent}}}});
    counter->unsent = 0;
    counter->last = std::chrono::steady_clock::now();
  };
  updater::ProgressSink sink;
  sink.started = [send](std::optional<std::uint64_t> length) {
    send({{"event", "Started"}, {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json()}}}});
  };
  sink.chunk = [counter, flush_locked](std::uint64_t length) {
    std::lock_guard lock(counter->mutex);
    counter->unsent += length;
    const auto now = std::chrono::steady_clock::now();
    if (now - counter->last >= kProgressInterval) return flush_locked();
    if (counter->flush_due) return;
    counter->flush_due = true;
    TaskPool::commands().submit([counter, flush_locked, wait = counter->last + kProgressInterval - now] {
      std::this_thread::sleep_for(wait);
      std::lock_guard lock(counter->mutex);
      counter->flush_due = false;
      if (!counter->finished) flush_locked();
    });
  };
  sink.finished = [counter, flush_locked, send] {
    std::lock_guard lock(counter->mutex);
    flush_locked();
    counter->finished = true;
    send({{"event", "Finished"}});
  };
  return sink;
}

void run_in_background(std::function<void()> work) { TaskPool::commands().submit(std::move(work)); }

}  // namespace

void add_updater_ops(ServiceOps& ops, ServiceState& state) {
  auto u = std::make_shared<UpdaterState>();
  if (state.app != nullptr) {
    const auto& config = state.app->config;
    u->settings.endpoint = config.updater.endpoints.empty() ? std::string() : config.updater.endpoints.front();
    u->settings.pubkey = config.updater.pubkey;
    u->settings.current_version = config.version;
  }
  u->settings.target = updater::running_executable();
  auto log = [] { return log::target("app_lib::updater"); };

  ops["plugin:updater|check"] = [u, log](const nlohmann::json&, OpContext& ctx, OpReply reply) {
    shell::App* app = &ctx.app;
    run_in_background([u, app, log, reply = std::move(reply), settings = u->settings]() mutable {
      auto found = updater::check(settings);
      app->post([u, log, reply = std::move(reply), found = std::move(found)]() mutable {
        if (!found) {
          log()->warn("update check failed: {}", found.error());
          return reply(fail(found.error()));
        }
        u->pending = *found;
        if (!*found) return reply(nlohmann::json());
        const auto& update = **found;
        log()->info("update {} available", update.version);
        reply(nlohmann::json{{"version", update.version}, {"body", update.body}, {"date", update.date}});
      });
    });
  };

  // `download` keeps the verified file for `install`; `download_and_install` does both.
  auto start_download = [u, log](OpContext& ctx, OpReply reply, bool then_install) {
    if (!u->pending) return reply(fail("no update to download: check for one first"));
    if (u->busy) return reply(fail("an update is already being downloaded"));
    u->busy = true;
    shell::App* app = &ctx.app;
    auto sink = progress_to_page(app, &ctx.events);
    run_in_background([u, app, log, sink, then_install, reply = std::move(reply), settings = u->settings,
                       update = *u->pending]() mutable {
      auto file = updater::download(settings, update, sink);
      std::optional<Status> installed;  // set when an install was tried
      if (file && then_install) installed = updater::install(settings, std::move(*file));
      // A verified download is move-only; the posted work must be copyable.
      auto shared = std::make_shared<Result<updater::VerifiedDownload>>(std::move(file));
      app->post([u, log, then_install, reply = std::move(reply), shared, installed, version = update.version] {
        auto& file = *shared;
        u->busy = false;
        if (!file) {
          log()->warn("update download failed: {}", file.error());
          return reply(fail(file.error()));
        }
        if (!then_install) {
          u->downloaded = std::move(*file);
          return reply(nlohmann::json());
        }
        if (!*installed) {
          log()->warn("update install failed: {}", installed->error());
          return reply(fail(installed->error()));
        }
        log()->info("update {} installed", version);
        u->pending.reset();
        reply(nlohmann::json());
      });
    });
  };

  ops["plugin:updater|download"] = [start_download](const nlohmann::json&, OpContext& ctx, OpReply reply) {
    start_download(ctx, std::move(reply), false);
  };
  ops["plugin:updater|download_and_install"] = [start_download](const nlohmann::json&, OpContext& ctx, OpReply reply) {
    start_download(ctx, std::move(reply), true);
  };
  ops["plugin:updater|install"] = [u, log](const nlohmann::json&, OpContext&, OpReply reply) {
    if (!u->downloaded) return reply(fail("no downloaded update to install: download one first"));
    if (u->busy) return reply(fail("an update is already being downloaded"));
    auto file = std::move(*u->downloaded);
    u->downloaded.reset();
    // One rename in the program's own folder: quick enough for the main thread.
    if (auto s = updater::install(u->settings, std::move(file)); !s) {
      log()->warn("update install failed: {}", s.error());
      return reply(fail(s.error()));
    }
    log()->info("update installed");
    u->pending.reset();
    reply(nlohmann::json());
  };
}

}  // namespace app_lib::services
