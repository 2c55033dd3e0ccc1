#include "lib.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <system_error>
#include <thread>

#include "app_context.h"
#include "assets/allocator_tuning.h"
#include "assets/asset_request.h"
#include "bridge.h"
#include "build_settings.h"
#include "commands/agent_browser.h"
#include "commands/command_table.h"
#include "commands/voice_rtc.h"
#include "config/app_config.h"
#include "context_thread.h"
#include "data_dir.h"
#include "deep_links.h"
#include "descriptors.h"
#include "downloads.h"
#include "dropped_files.h"
#include "event_hub.h"
#include "file_drag_event.h"
#include "log.h"
#include "menu.h"
#include "services/service_ops.h"
#include "services/services.h"
#include "task_pool.h"
#include "tray.h"

namespace app_lib {
namespace {

struct Builder {
  std::vector<services::Service> services;
  shell::MenuHandler menu_listener;
  std::function<Status(shell::App&)> setup;

  Builder& plugin(services::Service s) {
    services.push_back(std::move(s));
    return *this;
  }
};

void bring_main_forward(shell::App& app, const std::vector<std::string>&, const std::string&) {
  shell::Window* main = app.window("main");
  if (main == nullptr) return;
  // Each request is tried even when an earlier one failed; failures stay silent.
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

EventHub& event_hub() {
  static EventHub events;
  return events;
}

std::vector<std::string>& deep_link_schemes() {
  static std::vector<std::string> schemes;
  return schemes;
}

// A later launch: bring the window forward and hand its links to the page.
void on_second_launch(shell::App& app, const std::vector<std::string>& args, const std::string& cwd) {
  bring_main_forward(app, args, cwd);
  auto links = deep_links_in(args, deep_link_schemes());
  if (!links.empty()) event_hub().emit_held(kDeepLinkEvent, links);
}

void on_menu_event(shell::App& app, const std::string& id) { menu::handle_menu_event(app, id, event_hub().sink()); }

Status setup_step(shell::App& app) {
  // What the toolkit and WebKit opened while the windows were made.
  mark_descriptors_close_on_exec();
  // There is no default application menu on this platform to remove, and the
  // page asks for the menu bar itself once it runs.
  return tray::setup_tray(app, event_hub().sink());
}

Builder make_builder() {
  Builder b;
  b.plugin(services::single_instance(&on_second_launch));
  b.menu_listener = &on_menu_event;
  b.plugin(services::logging(spdlog::level::info))
      .plugin(services::opener())
      .plugin(services::file_system())
      .plugin(services::dialog())
      .plugin(services::notification())
      .plugin(services::os_info())
      .plugin(services::process())
      .plugin(services::updater())
      .plugin(services::store())
      .plugin(services::clipboard())
      .plugin(services::deep_link());
  b.setup = &setup_step;
  return b;
}

shell::SchemeHandler asset_handler(const assets::AssetTable* table) {
  return [table](const shell::SchemeRequest& request) -> Result<shell::SchemeResponse> {
    // Only window `main`'s own page reads the packed interface.
    if (!request.from_main_view) return fail("asset request refused: not from window main");
    auto answer = assets::resolve_asset_request(*table, request.path);
    if (!answer) {
      log::target("app_lib")->error("{}", answer.error());
      return fail(answer.error());
    }
    return shell::SchemeResponse{std::move(answer->content_type), std::move(answer->bytes), std::move(answer->headers)};
  };
}

// A file of the last native drop, read on a worker thread. Anything but a
// path of that drop, asked by window `main` within its time, is not found.
bool answer_dropped_file(const shell::SchemeRequest& request, shell::SchemeAnswer done) {
  if (request.path != kDroppedFilePath) return false;
  auto path = request.from_main_view ? dropped_query_path(request.query) : std::nullopt;
  if (!path || !dropped_files().allows(*path)) {
    done(fail("not found"));
    return true;
  }
  TaskPool::commands().submit([path = *path, done = std::move(done)] {
    DroppedRead read = read_dropped_file(path);
    if (read.kind == DroppedRead::Kind::File) {
      done(shell::SchemeResponse{"application/octet-stream", std::move(read.bytes), {}, 200});
    } else if (read.kind == DroppedRead::Kind::Folder) {
      const std::string text = "folder";
      done(shell::SchemeResponse{"text/plain", std::vector<std::uint8_t>(text.begin(), text.end()), {}, 422});
    } else {
      done(fail("not found"));
    }
  });
  return true;
}

// Starts the program anew in place of this process, without the deep links it
// was started with: they were handled already. The path is the one taken at
// start: after an update /proc/self/exe names the replaced, deleted file.
// The compiled voice settings; only the voice test build takes its
// microphone and speaker from the test's files.
commands::voice_rtc::Settings voice_settings() {
  auto settings = commands::voice_rtc::settings_from(vask::build::voice_call_url, vask::build::voice_ice_servers);
  if (!vask::build::voice_test_media) return settings;
  // The test build calls a service on loopback, in a network of nothing else.
  settings.local_addresses = {"127.0.0.1"};
  using voice_rtc::Capture;
  using voice_rtc::Playback;
  const char* mic = std::getenv("VASK_TEST_MIC");
  const char* speaker = std::getenv("VASK_TEST_SPEAKER");
  if (mic && std::string_view(mic) == "loop") {
    settings.capture.kind = Capture::Kind::Loopback;
  } else if (mic && *mic) {
    settings.capture.kind = Capture::Kind::WavFile;
    settings.capture.path = mic;
  }
  if (speaker && *speaker) {
    settings.playback.kind = Playback::Kind::WavFile;
    settings.playback.path = speaker;
  }
  return settings;
}

void restart_process(const std::string& executable, char** argv) {
  std::vector<char*> args;
  for (char** a = argv; *a; ++a) {
    if (std::string_view(*a).starts_with("vask:")) continue;
    args.push_back(*a);
  }
  args.push_back(nullptr);
  mark_descriptors_close_on_exec();
  execv(executable.empty() ? "/proc/self/exe" : executable.c_str(), args.data());
  fatal(std::string("restart failed: ") + std::strerror(errno));
}

}  // namespace

bool automation_requested(int argc, char** argv, const char* inspector_server) {
  if (inspector_server == nullptr || *inspector_server == '\0') return false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
  return false;
}

std::string automation_identifier(const std::string& identifier, const char* inspector_server) {
  std::string port;
  for (const char* c = inspector_server ? std::strrchr(inspector_server, ':') : nullptr; c && *++c;) {
    if (*c >= '0' && *c <= '9') port += *c;
  }
  return identifier + ".automation" + (port.empty() ? "" : "_" + port);
}

std::vector<std::string> registered_service_names() {
  std::vector<std::string> names;
  for (const auto& s : make_builder().services) names.push_back(s.name);
  return names;
}

int run(int argc, char** argv) {
  // The updater asks a downloaded program what it is before installing it:
  // answered before anything of the window system starts.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") != 0) continue;
    auto config = config::build_app_config();
    if (!config) {
      std::fprintf(stderr, "%s\n", config.error().c_str());
      return 1;
    }
    std::printf("%s\n", config->version.c_str());
    return 0;
  }
  assets::tune_allocator_for_asset_serving();
  std::error_code exe_error;
  const std::string executable = std::filesystem::read_symlink("/proc/self/exe", exe_error).string();
  Builder builder = make_builder();

  AppContext context = build_on_context_thread<AppContext>(&generate_context);

  shell::AppSpec spec;
  spec.identifier = context.config.identifier;
  spec.product_name = context.config.product_name;
  spec.data_dir = data_dir(context.config.identifier);
  spec.automation = automation_requested(argc, argv, std::getenv("WEBKIT_INSPECTOR_SERVER"));
  // A driven instance has a name of its own per driver, so it never hands
  // over to (or takes over from) a user's program or another test's.
  if (spec.automation) spec.identifier = automation_identifier(spec.identifier, std::getenv("WEBKIT_INSPECTOR_SERVER"));
  spec.asset_scheme = context.config.asset_scheme;
  spec.scheme_handler = asset_handler(context.assets);
  for (const auto& w : context.config.windows) {
    if (!w.create_at_start) continue;
    spec.windows.push_back({w.label, w.title, config::page_url(context.config, w), w.width, w.height, w.min_width,
                            w.min_height, w.centered, w.resizable, w.background});
  }
  spec.menu_handlers.push_back(builder.menu_listener);
  spec.setup = builder.setup;

  services::ServiceContext service_context{spec, context};
  for (auto& service : builder.services) service.apply(service_context);

  commands::voice_rtc::configure(voice_settings());

  // The page's way in: permission table, own commands, service operations.
  EventHub& events = event_hub();
  static const Dispatcher dispatcher(
      commands::command_table(), [](std::function<void()> task) { TaskPool::commands().submit(std::move(task)); },
      [](std::function<void()> task) {
        // A thread of its own; should none be had, it waits for the pool
        // rather than never answering.
        auto shared = std::make_shared<std::function<void()>>(std::move(task));
        try {
          std::thread([shared] { (*shared)(); }).detach();
        } catch (const std::system_error&) {
          TaskPool::commands().submit([shared] { (*shared)(); });
        }
      });
  static services::ServiceState state;
  state.app = &context;
  state.store_dir = spec.data_dir;
  state.open_pattern = std::regex(context.config.shell_open_pattern);
  std::vector<std::string> own_origins{context.config.asset_origin};
  if (context.config.development) {
    std::string dev = context.config.dev_url;
    if (dev.ends_with("/")) dev.pop_back();
    own_origins.push_back(dev);
  }
  static Bridge bridge(acl::Authority::compiled(), dispatcher, services::make_service_ops(state), event_hub(),
                       own_origins, &make_nonce);
  spec.own_origins = own_origins;
  spec.bridge_script = bridge.script_for_next_document();
  spec.renew_bridge_script = [] { return bridge.script_for_next_document(); };
  spec.on_main_load_committed = [](shell::App&) { bridge.document_committed(); };
  spec.on_bridge_message = [](shell::App& app, shell::BridgeMessage message, shell::BridgeReply reply) {
    bridge.handle(app, std::move(message), std::move(reply));
  };
  spec.on_main_load_started = [](shell::App& app) {
    event_hub().reset_listeners();
    // A new page has lost the agent loop that placed these views; a shield
    // left behind would swallow clicks on the new page.
    commands::agent_browser::close_all_views(app);
    // Nothing of the old page can end its calls now: they end here, and the
    // microphone is let go.
    commands::voice_rtc::close_all();
  };
  spec.on_child_view_ended = [](shell::App&, const std::string& label) {
    constexpr std::string_view prefix = "agent-browser-";
    if (!label.starts_with(prefix)) return;
    event_hub().emit("agent-browser:closed", nlohmann::json{{"tab", label.substr(prefix.size())}});
  };
  spec.on_main_external_navigation = [](shell::App& app, const std::string& uri) {
    (void)services::open_allowed_address(app, state, uri);
  };
  spec.on_main_file_drag = [](shell::App&, const shell::FileDrag& drag) {
    // Only the paths of this drop may be read back, for a short while.
    if (drag.phase == shell::FileDrag::Phase::Drop) dropped_files().record(drag.paths);
    const auto [event, payload] = file_drag_event(drag);
    event_hub().emit(event, payload);
  };
  spec.async_scheme_handler = [](const shell::SchemeRequest& request, shell::SchemeAnswer done) {
    return answer_dropped_file(request, std::move(done));
  };
  spec.reserve_download = [](const std::string& dir, const std::string& suggested) {
    return reserve_download_path(dir, suggested);
  };
  spec.on_main_download = [](shell::App&, const shell::DownloadReport& report) {
    const auto [event, payload] = download_event(report);
    event_hub().emit(event, payload);
  };

  auto app = shell::create_app(std::move(spec));
  if (!app) fatal("error while running VASK Desktop: " + app.error());
  events.attach(app->get());
  // Links the program was started with wait until the page listens for them.
  deep_link_schemes() = context.config.deep_link_schemes;
  state.startup_links = deep_links_in(std::vector<std::string>(argv, argv + argc), deep_link_schemes());
  if (!state.startup_links.empty()) events.emit_held(kDeepLinkEvent, state.startup_links);
  log::target("app_lib")->info("starting {} {}", context.config.product_name, context.config.version);
  // What the libraries opened while starting up.
  mark_descriptors_close_on_exec();
  const int code = (*app)->run(argc, argv);
  events.detach();
  log::flush();
  if (state.restart_requested) restart_process(executable, argv);
  return code;
}

}  // namespace app_lib
