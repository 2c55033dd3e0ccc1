// GTK 3 + WebKitGTK 4.1 backend of the window shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <map>

#include "fatal.h"
#include "log.h"
#include "shell/shell.h"

namespace app_lib::shell {
namespace {

class GtkWindowHandle;

class GtkShellApp final : public App {
 public:
  explicit GtkShellApp(AppSpec spec) : spec_(std::move(spec)) {}
  ~GtkShellApp() override;

  int run(int argc, char** argv) override;
  Window* window(std::string_view label) override;
  void post(std::function<void()> work) override;
  void quit(int exit_code) override;

  Status init();
  WebKitWebView* main_view() const { return main_view_; }

 private:
  static int on_command_line(GApplication* app, GApplicationCommandLine* cmdline, gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext* ctx, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, gpointer self);

  void start();
  void create_window(const WindowSpec& spec);

  AppSpec spec_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* main_view_ = nullptr;
  std::map<std::string, std::unique_ptr<GtkWindowHandle>, std::less<>> windows_;
  bool started_ = false;
  int exit_code_ = 0;
};

class GtkWindowHandle final : public Window {
 public:
  GtkWindowHandle(std::string label, GtkWindow* window) : label_(std::move(label)), window_(window) {
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  ~GtkWindowHandle() override {
    if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  const std::string& label() const override { return label_; }
  bool alive() const { return window_ != nullptr; }

  Status show() override {
    if (!window_) return fail("window is gone");
    gtk_widget_show(GTK_WIDGET(window_));
    return ok_status();
  }
  Status unminimize() override {
    if (!window_) return fail("window is gone");
    gtk_window_deiconify(window_);
    return ok_status();
  }
  Status set_focus() override {
    if (!window_) return fail("window is gone");
    gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
    return ok_status();
  }

 private:
  std::string label_;
  GtkWindow* window_;
};

GtkShellApp::~GtkShellApp() {
  windows_.clear();
  if (context_) g_object_unref(context_);
  if (app_) g_object_unref(app_);
}

Status GtkShellApp::init() {
  GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  if (!spec_.single_instance) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  if (!g_application_id_is_valid(spec_.identifier.c_str())) return fail("invalid application id " + spec_.identifier);
  app_ = gtk_application_new(spec_.identifier.c_str(), flags);
  g_signal_connect(app_, "command-line", G_CALLBACK(&GtkShellApp::on_command_line), this);
  return ok_status();
}

int GtkShellApp::run(int argc, char** argv) {
  const int status = g_application_run(G_APPLICATION(app_), argc, argv);
  return status != 0 ? status : exit_code_;
}

int GtkShellApp::on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  if (!self->started_) {
    self->started_ = true;
    self->start();
    return 0;
  }
  // A later launch: hand its arguments to the guard; the launching process ends with status 0.
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(cmdline);
  if (self->spec_.on_second_instance) self->spec_.on_second_instance(*self, args, cwd ? cwd : "");
  return 0;
}

void GtkShellApp::start() {
  // Closing window `main` must not end the program.
  g_application_hold(G_APPLICATION(app_));

  const std::string data = spec_.data_dir + "/webkit";
  const std::string cache = spec_.data_dir + "/webkit-cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  webkit_web_context_register_uri_scheme(context_, spec_.asset_scheme.c_str(), &GtkShellApp::on_scheme_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, spec_.asset_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, spec_.asset_scheme.c_str());

  if (spec_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShellApp::on_automation_started), this);
  }

  for (const WindowSpec& w : spec_.windows) create_window(w);

  if (spec_.setup) {
    if (auto status = spec_.setup(*this); !status) fatal("Failed to setup app: " + status.error());
  }
}

void GtkShellApp::create_window(const WindowSpec& spec) {
  GtkWidget* window = gtk_application_window_new(app_);
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
  gtk_window_set_resizable(GTK_WINDOW(window), spec.resizable);
  GdkGeometry hints{};
  hints.min_width = spec.min_width;
  hints.min_height = spec.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (spec.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const PageScript& script : spec_.page_scripts) {
    WebKitUserScript* user_script =
        webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                            content, "is-controlled-by-automation", spec_.automation, nullptr));
  g_object_unref(content);

  // Layout: an optional menu bar on top, then the page with an overlay layer
  // that child web views are placed on.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  GtkWidget* layer = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), layer, TRUE);
  gtk_box_pack_end(GTK_BOX(box), overlay, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_object_set_data(G_OBJECT(window), "vask-box", box);
  g_object_set_data(G_OBJECT(window), "vask-layer", layer);

  if (spec.label == "main") {
    main_view_ = view;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_FINISHED) log::target("app_lib::shell")->info("window main: page loaded");
                     }),
                     nullptr);
  }
  webkit_web_view_load_uri(view, spec.url.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  windows_[spec.label] = std::make_unique<GtkWindowHandle>(spec.label, GTK_WINDOW(window));
}

Window* GtkShellApp::window(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->alive()) return nullptr;
  return it->second.get();
}

void GtkShellApp::post(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void GtkShellApp::quit(int exit_code) {
  exit_code_ = exit_code;
  g_application_quit(G_APPLICATION(app_));
}

void GtkShellApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  SchemeRequest req;
  req.path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  req.from_main_view = webkit_uri_scheme_request_get_web_view(request) == self->main_view_;
  auto answer = self->spec_.scheme_handler ? self->spec_.scheme_handler(req) : Result<SchemeResponse>(fail("no handler"));
  if (!answer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::vector<std::uint8_t>(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
  // The page's fetch() reads the type from the headers, not from the response's type field.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void GtkShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->spec_.product_name.c_str());
  webkit_application_info_set_version(info, 0, 5, 65);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShellApp::on_automation_create_view), self);
}

WebKitWebView* GtkShellApp::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  // The driver gets window `main` itself: its page is what the tests exercise.
  return static_cast<GtkShellApp*>(data)->main_view_;
}

}  // namespace

Result<std::unique_ptr<App>> create_app(AppSpec spec) {
  auto app = std::make_unique<GtkShellApp>(std::move(spec));
  if (auto status = app->init(); !status) return fail(status.error());
  return std::unique_ptr<App>(std::move(app));
}

}  // namespace app_lib::shell
