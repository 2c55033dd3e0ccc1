// GTK 3 + WebKitGTK 4.1 backend of the window shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "fatal.h"
#include "log.h"
#include "shell/gtk/gtk_child_views.h"
#include "shell/gtk/gtk_downloads.h"
#include "shell/gtk/gtk_file_drop.h"
#include "shell/gtk/gtk_menu_bar.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/gtk_window.h"
#include "shell/media_permission.h"
#include "shell/own_origin.h"
#include "shell/reload_budget.h"
#include "shell/shell.h"

namespace app_lib::shell {
namespace {

// Until the web process draws its first frame, GTK shows the window's theme
// colour and WebKit the view's (white): both are set to the page's own.
void paint_background(GtkWidget* window, WebKitWebView* view, const std::string& colour) {
  GdkRGBA rgba;
  // An empty or unreadable colour leaves both defaults in place. The parse also guards the CSS
  // rule below, which takes the text as it stands.
  if (colour.empty() || !gdk_rgba_parse(&rgba, colour.c_str())) return;
  webkit_web_view_set_background_color(view, &rgba);
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: " + colour + "; }";
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr)) {
    // The provider is attached to this window's own style context, so other windows keep their
    // colours. The context holds its own reference, and the unref below drops ours.
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(css);
}

// Where that page is served; no packed asset has this path.
constexpr const char* kEndedPagePath = "/.vask/page-stopped.html";

// What window `main` shows when its page keeps ending: plain text and a way
// back that needs no script.
std::string page_ended_html(const std::string& url) {
  // The address goes into a double-quoted attribute, so quotes, angle brackets and ampersands in
  // it must be escaped.
  char* href = g_markup_escape_text(url.c_str(), -1);
  std::string html =
      "<!doctype html><meta charset=\"utf-8\"><title>Vask</title>"
      "<body style=\"font-family:sans-serif;margin:3em;color:#222;background:#fff\">"
      "<h1 style=\"font-size:1.3em\">The page stopped working</h1>"
      "<p>Vask loaded it again several times, but it stopped each time.</p>"
      "<form method=\"get\" action=\"" +
      std::string(href) +
      "\"><button id=\"reload\" autofocus style=\"padding:.5em 1.2em;font-size:1em\">Reload</button></form></body>";
  g_free(href);
  return html;
}

// Runs the shell on a GtkApplication. init() creates the application, run() enters its loop, and
// the first command-line signal calls start(), which sets up the web context and creates the
// windows. The window labelled main is special: it alone gets the bridge, the policy and load
// handlers, file drops and child views, and main_view_ points at its view. The static callbacks
// receive the object as their user data. Answers from other threads come back to the main thread
// through post() or an idle source.
class GtkShellApp final : public App {
 public:
  explicit GtkShellApp(AppSpec spec) : spec_(std::move(spec)) {}
  ~GtkShellApp() override;

  int run(int argc, char** argv) override;
  Window* window(std::string_view label) override;
  void post(std::function<void()> work) override;
  void quit(int exit_code) override;
  // True while the calling thread owns the default context, which g_application_run takes for the
  // length of the loop; before run() it can be false even on the thread that will run it.
  bool on_main_thread() const override { return g_main_context_is_owner(g_main_context_default()); }
  void emit_to_main(const std::string& event, const std::string& payload_json) override;
  Status open_with_system(const std::string& uri) override;
  Status notify(const std::string& title, const std::string& body) override;
  void read_clipboard_text(std::function<void(Result<std::string>)> done) override;
  Status write_clipboard_text(const std::string& text) override;
  nlohmann::json run_dialog(const DialogRequest& request) override;
  // Gives null before window main exists and once the views report they are gone, so callers
  // should ask again instead of keeping the pointer.
  ChildViews* child_views() override { return child_views_ && child_views_->alive() ? child_views_.get() : nullptr; }
  Status set_menu_bar(const MenuBar& bar) override;
  void remove_menu_bar() override;
  void add_menu_handler(MenuHandler handler) override { menu_handlers_.push_back(std::move(handler)); }
  Status create_tray(const TraySpec& spec) override;
  Status run_main_script(const std::string& script) override;
  Status set_main_zoom(double factor) override;

  Status init();
  WebKitWebView* main_view() const { return main_view_; }

 private:
  static int on_command_line(GApplication* app, GApplicationCommandLine* cmdline, gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext* ctx, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, gpointer self);
  static gboolean on_bridge_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_main_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self);
  static void on_main_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_main_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static gboolean on_main_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                      gpointer self);
  static void on_main_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  void add_main_scripts(WebKitUserContentManager* content, const std::string& bridge_script);

  void start();
  void create_window(const WindowSpec& spec);
  GtkWindow* main_window() const;
  MenuActions menu_actions();
  void choose_menu_item(const std::string& id);

  AppSpec spec_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  // Not owned. A weak pointer sets it to null when the view is destroyed, so code that uses it
  // must allow for null.
  WebKitWebView* main_view_ = nullptr;
  // Keyed by window label; std::less<> allows lookup with a string_view. A closed window keeps its
  // entry, and alive() on the handle tells the two apart.
  std::map<std::string, std::unique_ptr<GtkWindowHandle>, std::less<>> windows_;
  std::unique_ptr<GtkChildViews> child_views_;
  bool started_ = false;
  int exit_code_ = 0;
  std::vector<MenuHandler> menu_handlers_;
  // Owned by the window's box; a weak pointer clears it if the window takes the bar down with it.
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* menu_accel_ = nullptr;
  std::string about_name_;
  std::string about_version_;
  GObject* tray_ = nullptr;
  // The address main was created with; the reload after a crash and the error page's button go
  // back to it, not to wherever the page had moved.
  std::string main_url_;
  ReloadBudget main_reloads_;
};

// The child views go first, since they were built from main's window, layer and view. The window
// handles go before the web context, and the application goes last, after what was created with
// it.
GtkShellApp::~GtkShellApp() {
  child_views_.reset();
  if (tray_) g_object_unref(tray_);
  windows_.clear();
  if (context_) g_object_unref(context_);
  if (app_) g_object_unref(app_);
}

Status GtkShellApp::init() {
  // With this flag GApplication sends the command line of a later launch to the process already
  // running, where on_command_line sees it. NON_UNIQUE turns that off, so each launch is a process
  // of its own.
  GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  if (!spec_.single_instance) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  if (!g_application_id_is_valid(spec_.identifier.c_str())) return fail("invalid application id " + spec_.identifier);
  app_ = gtk_application_new(spec_.identifier.c_str(), flags);
  menu_handlers_ = spec_.menu_handlers;
  g_signal_connect(app_, "command-line", G_CALLBACK(&GtkShellApp::on_command_line), this);
  return ok_status();
}

int GtkShellApp::run(int argc, char** argv) {
  const int status = g_application_run(G_APPLICATION(app_), argc, argv);
  // A status from GLib wins over the code given to quit(): quit(3) with status 0 returns 3, while
  // status 1 returns 1.
  return status != 0 ? status : exit_code_;
}

int GtkShellApp::on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  if (!self->started_) {
    // Set before start() runs, so a launch that arrives while start() is still working counts as a
    // later one and does not start the program twice.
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

// Runs once, from the first command-line signal. The order matters: the context and its scheme
// must be ready before create_window loads an address from it, and setup comes last so it can find
// the windows.
void GtkShellApp::start() {
  // Closing window `main` must not end the program.
  g_application_hold(G_APPLICATION(app_));

  const std::string data = spec_.data_dir + "/webkit";
  const std::string cache = spec_.data_dir + "/webkit-cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  webkit_web_context_register_uri_scheme(context_, spec_.asset_scheme.c_str(), &GtkShellApp::on_scheme_request, this,
                                         nullptr);
  // Marked secure, the scheme counts as a secure context, which features such as media capture
  // require. Marked for CORS, its addresses can be the target of cross-origin requests, subject to
  // the usual CORS checks.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, spec_.asset_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, spec_.asset_scheme.c_str());

  // The view is passed as a function because main_view_ is still null here and turns null again
  // once window main is closed.
  watch_downloads(context_, DownloadHooks{[this] { return main_view_; }, spec_.reserve_download,
                                          [this](const DownloadReport& report) {
                                            if (spec_.on_main_download) spec_.on_main_download(*this, report);
                                          }});

  if (spec_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShellApp::on_automation_started), this);
  }

  for (const WindowSpec& w : spec_.windows) create_window(w);

  if (spec_.setup) {
    if (auto status = spec_.setup(*this); !status) fatal("Failed to setup app: " + status.error());
  }
}

// Builds a window from its spec and starts loading its page. Scripts are added and main's signals
// connected before load_uri, so that the first document already has both.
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

  const bool is_main = spec.label == "main";
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // An empty bridge script means no bridge, so the message channel is not opened either. The part
  // after :: in the signal name must equal the registered handler name.
  if (is_main && !spec_.bridge_script.empty()) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "vask", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::vask", G_CALLBACK(&GtkShellApp::on_bridge_message),
                     this);
  }
  // Other windows get the page scripts but an empty bridge, which add_main_scripts skips.
  add_main_scripts(content, is_main ? spec_.bridge_script : std::string());
  // These properties can be set only while the view is constructed, which is why g_object_new is
  // used. The view keeps its own reference to content.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                            content, "is-controlled-by-automation", spec_.automation, nullptr));
  g_object_unref(content);
  paint_background(window, view, spec.background);

  // Layout: an optional menu bar on top, then the page with an overlay layer
  // that child web views are placed on.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  GtkWidget* layer = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer);
  // The fixed layer covers the whole page; pass-through lets clicks on its empty parts reach the
  // view below.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), layer, TRUE);
  // Packed at the end so that a bar that set_menu_bar later packs at the start sits above the
  // page.
  gtk_box_pack_end(GTK_BOX(box), overlay, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_object_set_data(G_OBJECT(window), "vask-box", box);
  g_object_set_data(G_OBJECT(window), "vask-layer", layer);

  if (is_main) {
    // Set ahead of load_uri, because on_scheme_request compares a request's view with it to tell
    // the main page's requests from others.
    main_view_ = view;
    main_url_ = spec.url;
    // A document restored from the back-forward cache would keep a secret
    // that is no longer accepted.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&GtkShellApp::on_main_process_terminated), this);
    // Closing window `main` destroys its view; nothing may reach it after that.
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&main_view_));
    g_signal_connect(view, "load-changed", G_CALLBACK(&GtkShellApp::on_main_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&GtkShellApp::on_main_load_failed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShellApp::on_main_decide_policy), this);
    // The chat's dictation and voice need the microphone; the request is decided below.
    webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(view), TRUE);
    g_signal_connect(view, "permission-request", G_CALLBACK(&GtkShellApp::on_main_permission_request), this);
    // A print from the page (window.print, in the page or a frame of it) is
    // left to WebKit: its own handler shows the system print dialog over this
    // window for the frame that asked. A handler here could only print the
    // whole page. WebKit drops print requests from a view under automation.
    watch_file_drops(view, [this](const FileDrag& drag) {
      if (spec_.on_main_file_drag) spec_.on_main_file_drag(*this, drag);
    });
    child_views_ =
        std::make_unique<GtkChildViews>(spec_.data_dir + "/agent-browser", GTK_WINDOW(window), GTK_FIXED(layer), view);
    child_views_->set_on_process_ended([this](const std::string& label) {
      if (spec_.on_child_view_ended) spec_.on_child_view_ended(*this, label);
    });
  }
  webkit_web_view_load_uri(view, spec.url.c_str());
  // This shows the empty layer too, so hiding it has to come afterwards.
  gtk_widget_show_all(window);
  // The layer shows only while it holds a visible child view: GTK finds drop
  // targets by window, so even an empty layer would take every drag from
  // the page (in-page drags included).
  gtk_widget_hide(layer);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  windows_[spec.label] = std::make_unique<GtkWindowHandle>(spec.label, GTK_WINDOW(window));
}

// Gives null for an unknown label and for a closed window. The pointer stays owned by windows_.
Window* GtkShellApp::window(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->alive()) return nullptr;
  return it->second.get();
}

// May be called from another thread: g_idle_add_full is thread-safe and the work runs later in the
// main loop, even when the caller is already on the main thread. Pieces posted one after another
// run in that order, since they share one priority.
void GtkShellApp::post(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  // The function is freed by the destroy notify, not by the callback, so it is released even if
  // the source is dropped without running.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void GtkShellApp::quit(int exit_code) {
  // Stored for run() to return. g_application_quit ends the loop in spite of the hold taken in
  // start().
  exit_code_ = exit_code;
  g_application_quit(G_APPLICATION(app_));
}

namespace {

// A failed Result becomes a GError, so the page sees a failed load; a status such as 404 has to
// come in a SchemeResponse.
void finish_scheme_request(WebKitURISchemeRequest* request, Result<SchemeResponse> answer) {
  if (!answer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The body is moved to the heap and lent to GBytes without another copy. WebKit may read the
  // stream after this function returns, and the free function deletes the vector when the last
  // reference goes.
  auto* body = new std::vector<std::uint8_t>(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer->status),
                                        answer->status == 200 ? "OK" : nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
  // The page's fetch() reads the type from the headers, not from the response's type field.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer->content_type.c_str());
  // These run after the line above and replace by name, so a Content-Type given by the handler
  // wins over content_type.
  for (const auto& [name, value] : answer->headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  // The response takes over headers, so there is no unref for them below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Cuts out the query without its question mark or fragment: "a?b=1#c" gives "b=1". No question
// mark gives an empty string.
std::string query_of(const gchar* uri) {
  if (!uri) return "";
  const char* mark = std::strchr(uri, '?');
  if (!mark) return "";
  std::string query(mark + 1);
  if (auto hash = query.find('#'); hash != std::string::npos) query.resize(hash);
  return query;
}

}  // namespace

// The error page is served here when main's view asks for it. Other requests go to the async
// handler first and, if it declines, to the synchronous one; with no handler the request ends in
// an error.
void GtkShellApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  SchemeRequest req;
  req.path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  req.query = query_of(webkit_uri_scheme_request_get_uri(request));
  req.from_main_view = webkit_uri_scheme_request_get_web_view(request) == self->main_view_;
  if (req.from_main_view && req.path == kEndedPagePath) {
    const std::string html = page_ended_html(self->main_url_);
    finish_scheme_request(
        request, SchemeResponse{"text/html; charset=utf-8", std::vector<std::uint8_t>(html.begin(), html.end())});
    return;
  }
  if (self->spec_.async_scheme_handler) {
    // The request is held until the answer comes back to the main thread.
    g_object_ref(request);
    // done may run on a worker thread, so it leaves the WebKit calls to the work it posts. The
    // answer travels as a pointer, so copying the posted function does not copy the body. It must
    // be called exactly once, because the posted work releases the request reference.
    auto done = [self, request](Result<SchemeResponse> answer) {
      auto* boxed = new Result<SchemeResponse>(std::move(answer));
      self->post([request, boxed] {
        finish_scheme_request(request, std::move(*boxed));
        delete boxed;
        g_object_unref(request);
      });
    };
    // True means the handler took the request and will call done. On false it must not call done,
    // because the reference is dropped here and the request is finished below.
    if (self->spec_.async_scheme_handler(req, done)) return;
    g_object_unref(request);
  }
  finish_scheme_request(request, self->spec_.scheme_handler ? self->spec_.scheme_handler(req)
                                                            : Result<SchemeResponse>(fail("no handler")));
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
// Adds the scripts that run at document start in the top frame; inner frames do not get them.
// create_window calls it, and on_main_load_changed calls it again after removing the old set.
void GtkShellApp::add_main_scripts(WebKitUserContentManager* content, const std::string& bridge_script) {
  if (!bridge_script.empty()) {
    // The bridge comes first so the other page scripts can use it.
    WebKitUserScript* bridge = webkit_user_script_new(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
  }
  for (const PageScript& script : spec_.page_scripts) {
    WebKitUserScript* user_script =
        webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
}

void GtkShellApp::on_main_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    // The new document's scripts reach its web process before its response
    // does, so it starts with the new secret.
    if (self->spec_.renew_bridge_script) {
      // An empty script keeps the current set, old bridge included.
      const std::string script = self->spec_.renew_bridge_script();
      if (!script.empty()) {
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
        // This removes the page scripts as well, so add_main_scripts adds both kinds again.
        // Without the removal an older bridge script would run in the page beside the new one.
        webkit_user_content_manager_remove_all_scripts(content);
        self->add_main_scripts(content, script);
      }
    }
    if (self->spec_.on_main_load_started) self->spec_.on_main_load_started(*self);
  }
  if (event == WEBKIT_LOAD_COMMITTED && self->spec_.on_main_load_committed) self->spec_.on_main_load_committed(*self);
  if (event == WEBKIT_LOAD_FINISHED) log::target("app_lib::shell")->info("window main: page loaded");
}

// The view outlives its web process, and loading an address starts a new one. main_reloads_
// decides whether that address is the page or the error page.
void GtkShellApp::on_main_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                             gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  log::target("app_lib::shell")
      ->warn("window main: the page's web process ended ({})", reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                                                               : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                                   ? "memory limit"
                                                                   : "terminated");
  // A page that keeps dying is not reloaded in a loop: after a few tries the
  // window shows why it is empty and lets the user try again.
  if (self->main_reloads_.take(std::chrono::steady_clock::now())) {
    log::target("app_lib::shell")->info("window main: loading the page again");
    webkit_web_view_load_uri(view, self->main_url_.c_str());
    return;
  }
  log::target("app_lib::shell")->warn("window main: the page keeps ending; showing the error page");
  // Served from the program's own origin, like the page it stands for.
  const std::string origin =
      self->spec_.own_origins.empty() ? self->spec_.asset_scheme + "://app" : self->spec_.own_origins.front();
  // The load comes back through on_scheme_request, which recognises the path and builds the page
  // from main_url_.
  webkit_web_view_load_uri(view, (origin + kEndedPagePath).c_str());
}

// FALSE lets WebKit show its own error page, TRUE says the failure is dealt with. The program's
// own addresses get the error page; with no own origins listed, the check is off and FALSE is
// returned throughout.
gboolean GtkShellApp::on_main_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  // An error page would replace the page as surely as the load itself: a
  // failed load of another address leaves the page as it is.
  if (self->spec_.own_origins.empty() || on_own_origin(uri ? uri : "", self->spec_.own_origins)) return FALSE;
  log::target("app_lib::shell")->warn("window main: a load outside the program's own pages failed");
  return TRUE;
}

gboolean GtkShellApp::on_main_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  // Other kinds keep the engine's default answer (refused).
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  auto* self = static_cast<GtkShellApp*>(data);
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  const char* uri = webkit_web_view_get_uri(view);
  // A request may name more than one device, for example audio and video for a video call, and
  // allow_media_capture answers for the whole request.
  const MediaRequest asked{"main", uri ? uri : "", webkit_user_media_permission_is_for_audio_device(media) == TRUE,
                           webkit_user_media_permission_is_for_video_device(media) == TRUE,
                           webkit_user_media_permission_is_for_display_device(media) == TRUE};
  if (allow_media_capture(asked, self->spec_.asset_scheme, self->spec_.own_origins)) {
    webkit_permission_request_allow(request);
  } else {
    log::target("app_lib::shell")
        ->warn("window main: refused a capture request (audio {}, video {}, screen {})", asked.audio, asked.video,
               asked.display);
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// FALSE leaves the decision to WebKit, TRUE means it was made here. With own origin A, a top page
// from A loads, a top page from B is ignored and handed to on_main_external_navigation, a frame
// from B loads and a frame from A is ignored. New windows are ignored and their address handed on.
gboolean GtkShellApp::on_main_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The page of window `main` is always the program's own. Frames inside
    // it may show anything; a top-level load of another address is refused
    // before it replaces the page, and offered to the system handler.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    // An empty list counts every address as own, which switches the check of top-level loads off;
    // the frame check below tests for the empty list itself.
    const bool own = self->spec_.own_origins.empty() || on_own_origin(uri ? uri : "", self->spec_.own_origins);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
      // The program's own pages are only ever the top document: framed by
      // another page they would be same-origin with it and reach its bridge.
      // WebKit does not apply framing headers to custom-scheme answers.
      if (!own || self->spec_.own_origins.empty()) return FALSE;
      log::target("app_lib::shell")->warn("window main: refused one of the program's own pages in a frame");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (own) return FALSE;
    log::target("app_lib::shell")->warn("window main: refused a load outside the program's own pages");
    webkit_policy_decision_ignore(decision);
    if (uri && self->spec_.on_main_external_navigation) self->spec_.on_main_external_navigation(*self, uri);
    return TRUE;
  }
  // Plain navigation actions are left to WebKit here; their result is judged when the response
  // arrives.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  // No second web view with the bridge: new windows go to the system handler.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && self->spec_.on_main_external_navigation) self->spec_.on_main_external_navigation(*self, uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean GtkShellApp::on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                        gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  BridgeMessage m;
  m.window_label = "main";
  m.webview_label = "main";
  const char* uri = self->main_view_ ? webkit_web_view_get_uri(self->main_view_) : nullptr;
  m.page_uri = uri ? uri : "";
  // Text is taken with its length: a C string would end at a NUL and hide
  // what follows it.
  auto bytes_of = [](JSCValue* value) {
    std::string out;
    if (!jsc_value_is_string(value)) return out;
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (data != nullptr) out.assign(data, size);
    g_bytes_unref(bytes);
    return out;
  };
  if (jsc_value_is_string(message)) {
    m.text = bytes_of(message);
  } else if (jsc_value_is_object(message)) {
    // Not the bridge object's form: only the key is read, for the refusal.
    JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
    m.key = bytes_of(cmd);
    g_object_unref(cmd);
  }
  JSCContext* context = jsc_value_get_context(message);
  // The answer may come after this handler has returned, so both objects are kept alive. finish
  // releases them, so answer has to be called exactly once: without a call they leak and the
  // page's promise stays open, and a second call would release them twice.
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  auto answer = [self, context, reply](Result<std::string> result) {
    // result moves into the closure, which keeps the bytes that g_bytes_new_static merely borrows
    // alive until the JavaScript string is made.
    auto finish = [context, reply, result = std::move(result)]() {
      if (result) {
        // From bytes, ASCII text is taken as it is; a C string would be
        // widened to UTF-16 first, which is slow for long answers.
        GBytes* bytes = g_bytes_new_static(result.value().data(), result.value().size());
        JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, result.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    // The reply and the JavaScript values are handled on the main thread, so an answer from a
    // worker is queued.
    if (self->on_main_thread()) {
      finish();
    } else {
      // Ahead of drawing and other default-priority work: the page waits.
      auto* boxed = new std::function<void()>(std::move(finish));
      // Because post() uses default priority, such an answer can overtake events posted before it;
      // callers must not count on the two arriving in order.
      g_idle_add_full(
          G_PRIORITY_HIGH,
          [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
          },
          boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    }
  };
  if (self->spec_.on_bridge_message) {
    self->spec_.on_bridge_message(*self, std::move(m), std::move(answer));
  } else {
    answer(fail("no bridge"));
  }
  return TRUE;
}

// Calls window.__vaskEmit if the page defines it; with no view the event is dropped. Name and
// payload are passed as variables, not pasted into the script, so they need no quoting. The
// payload arrives as JSON text.
void GtkShellApp::emit_to_main(const std::string& event, const std::string& payload_json) {
  if (!main_view_) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  webkit_web_view_call_async_javascript_function(main_view_, "if (window.__vaskEmit) window.__vaskEmit(name, payload);",
                                                 -1, g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

Status GtkShellApp::open_with_system(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "no handler";
    if (error) g_error_free(error);
    return fail(message);
  }
  return ok_status();
}

Status GtkShellApp::notify(const std::string& title, const std::string& body) {
  // Notification servers read markup in the body; the page's text is text.
  char* escaped = g_markup_escape_text(body.c_str(), -1);
  GNotification* notification = g_notification_new(title.c_str());
  g_notification_set_body(notification, escaped);
  // With a null id a new notification does not replace an earlier one. Nothing reports whether it
  // was shown, so the method returns success.
  g_application_send_notification(G_APPLICATION(app_), nullptr, notification);
  g_object_unref(notification);
  g_free(escaped);
  return ok_status();
}

// Asks for the text without blocking; done is called when the clipboard's owner answers. The
// function lives on the heap until then.
void GtkShellApp::read_clipboard_text(std::function<void(Result<std::string>)> done) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  auto* boxed = new std::function<void(Result<std::string>)>(std::move(done));
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer p) {
        std::unique_ptr<std::function<void(Result<std::string>)>> cb(
            static_cast<std::function<void(Result<std::string>)>*>(p));
        if (text) {
          (*cb)(std::string(text));
        } else {
          (*cb)(fail("the clipboard holds no text"));
        }
      },
      boxed);
}

Status GtkShellApp::write_clipboard_text(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
  return ok_status();
}

// Blocks until the dialog is closed. GTK runs a nested main loop meanwhile, so posted work and
// signals are still handled. Open gives a path, or an array when several may be chosen; Save gives
// a path; cancelling either gives null. The message kinds give true or false.
nlohmann::json GtkShellApp::run_dialog(const DialogRequest& request) {
  auto it = windows_.find("main");
  GtkWindow* parent = it != windows_.end() ? it->second->widget() : nullptr;
  using Kind = DialogRequest::Kind;
  if (request.kind == Kind::Open || request.kind == Kind::Save) {
    const bool save = request.kind == Kind::Save;
    GtkFileChooserAction action =
        save ? GTK_FILE_CHOOSER_ACTION_SAVE
             : (request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                                                parent, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), request.multiple && !save);
    nlohmann::json result = nullptr;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
      nlohmann::json paths = nlohmann::json::array();
      for (GSList* f = files; f; f = f->next) {
        paths.push_back(static_cast<char*>(f->data));
        g_free(f->data);
      }
      g_slist_free(files);
      result = request.multiple && !save ? paths : (paths.empty() ? nlohmann::json() : paths[0]);
    }
    g_object_unref(chooser);
    return result;
  }
  const GtkButtonsType buttons = request.kind == Kind::Message ? GTK_BUTTONS_OK
                                 : request.kind == Kind::Ask   ? GTK_BUTTONS_YES_NO
                                                               : GTK_BUTTONS_OK_CANCEL;
  // The text is an argument to "%s", so a percent sign in it is printed and not read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, buttons, "%s", request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Closing the dialog by other means, such as Escape, gives a different response and so counts as
  // false.
  return response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
}
GtkWindow* GtkShellApp::main_window() const {
  auto it = windows_.find("main");
  return it != windows_.end() ? it->second->widget() : nullptr;
}

void GtkShellApp::choose_menu_item(const std::string& id) {
  // Both menus' choices go to every handler, in the order they were added.
  const auto handlers = menu_handlers_;
  for (const auto& handler : handlers) handler(*this, id);
}

MenuActions GtkShellApp::menu_actions() {
  MenuActions actions;
  actions.choose = [this](const std::string& id) { choose_menu_item(id); };
  // The window, view and about names are read when the item is chosen, so a name set by a later
  // menu bar is used.
  actions.predefined = [this](PredefinedItem item) {
    run_predefined(item, {main_window(), main_view_, about_name_, about_version_, [this] { quit(0); }});
  };
  return actions;
}

Status GtkShellApp::set_menu_bar(const MenuBar& bar) {
  GtkWindow* window = main_window();
  if (window == nullptr) return ok_status();  // nothing to install it in
  GtkAccelGroup* accel = gtk_accel_group_new();
  // The new bar is built before the old one is removed, so a failure leaves the old bar and its
  // shortcuts working.
  auto built = build_gtk_menu_bar(bar, accel, menu_actions());
  if (!built) {
    g_object_unref(accel);
    return fail(built.error());
  }
  remove_menu_bar();
  about_name_ = bar.about_name;
  about_version_ = bar.about_version;
  auto* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "vask-box"));
  gtk_box_pack_start(GTK_BOX(box), *built, FALSE, FALSE, 0);
  g_object_unref(*built);  // the box holds it now
  gtk_widget_show_all(*built);
  // The window takes its own reference to accel; ours moves to menu_accel_ and is dropped by
  // remove_menu_bar.
  gtk_window_add_accel_group(window, accel);
  menu_bar_ = *built;
  menu_accel_ = accel;
  // Closing the window destroys the bar; this clears the pointer so remove_menu_bar does not
  // destroy it again.
  g_object_add_weak_pointer(G_OBJECT(menu_bar_), reinterpret_cast<gpointer*>(&menu_bar_));
  return ok_status();
}

void GtkShellApp::remove_menu_bar() {
  if (menu_accel_) {
    if (GtkWindow* window = main_window()) gtk_window_remove_accel_group(window, menu_accel_);
    g_object_unref(menu_accel_);
    menu_accel_ = nullptr;
  }
  if (menu_bar_) {
    GtkWidget* bar = menu_bar_;
    // Unregistered while menu_bar_ still belongs to this bar, and before the destroy, so a stale
    // notice cannot clear the pointer of a later bar.
    g_object_remove_weak_pointer(G_OBJECT(bar), reinterpret_cast<gpointer*>(&menu_bar_));
    menu_bar_ = nullptr;
    gtk_widget_destroy(bar);
  }
}

Status GtkShellApp::create_tray(const TraySpec& spec) {
  auto menu = build_gtk_menu(spec.menu, nullptr, menu_actions());
  if (!menu) return fail(menu.error());
  auto tray = create_gtk_tray(spec_.identifier, spec, *menu);
  g_object_unref(*menu);  // the indicator keeps its own reference
  if (!tray) return fail(tray.error());
  // The old tray is released after the new one was made, so a failure above keeps it.
  if (tray_) g_object_unref(tray_);
  tray_ = *tray;
  return ok_status();
}

// Success means the script was handed to the page; its result and its errors are not collected.
Status GtkShellApp::run_main_script(const std::string& script) {
  if (!main_view_) return fail("window main is gone");
  webkit_web_view_evaluate_javascript(main_view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return ok_status();
}

Status GtkShellApp::set_main_zoom(double factor) {
  if (!main_view_) return fail("window main is gone");
  webkit_web_view_set_zoom_level(main_view_, factor);
  return ok_status();
}

}  // namespace

// Returns an application that is set up but not running: windows appear once run() gets the first
// command line. A failed init gives its error and the object is destroyed.
Result<std::unique_ptr<App>> create_app(AppSpec spec) {
  auto app = std::make_unique<GtkShellApp>(std::move(spec));
  if (auto status = app->init(); !status) return fail(status.error());
  return std::unique_ptr<App>(std::move(app));
}

}  // namespace app_lib::shell
