#include "shell/gtk/gtk_child_views.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "log.h"

namespace app_lib::shell {

struct GtkChildViews::Child {
  std::string label;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::uint64_t order = 0;
  std::function<bool(std::string_view)> allow_navigation;
  std::function<std::string(std::string_view)> refusal;
  bool refuse_downloads = false;
  std::string committed_uri;  // the document the view last showed
  bool provisional = false;   // a load has started and not yet committed
  std::vector<std::chrono::steady_clock::time_point> recoveries;
};

namespace {

// GtkFixed places whole pixels; sizes never go below one pixel.
int to_pixels(double v) { return std::isfinite(v) ? static_cast<int>(std::lround(v)) : 0; }
int to_size(double v) { return std::max(1, to_pixels(v)); }

// Marks a view whose evaluation callbacks must stay silent: it was closed.
constexpr const char* kClosedKey = "vask-child-closed";

gboolean on_refused_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto* child = static_cast<GtkChildViews::Child*>(data);
  std::string key;
  if (jsc_value_is_object(message)) {
    JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
    if (jsc_value_is_string(cmd)) {
      char* s = jsc_value_to_string(cmd);
      key = s;
      g_free(s);
    }
    g_object_unref(cmd);
  }
  const std::string text = child->refusal ? child->refusal(key) : "refused";
  webkit_script_message_reply_return_error_message(reply, text.c_str());
  return TRUE;
}

// A response the view cannot show would become a download into the user's
// folders, started by whatever page the agent was sent to.
bool is_download(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition != nullptr && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* child = static_cast<GtkChildViews::Child*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (!child->refuse_downloads || !is_download(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
    log::target("app_lib::commands::agent_browser")->warn("[agent-browser] download refused");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A second window would lie outside what the caller places and sees.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!child->allow_navigation || child->allow_navigation(uri ? uri : "")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Nobody sees a dialog of a child view, and a page waiting on one answers
// no script. Each is answered at once as if dismissed.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      // Leaving is the caller's decision, not the page's.
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      break;  // alert: dismissed; prompt: no text set answers null
  }
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* child = static_cast<GtkChildViews::Child*>(data);
  if (event == WEBKIT_LOAD_STARTED) child->provisional = true;
  if (event == WEBKIT_LOAD_COMMITTED) {
    child->provisional = false;
    const char* uri = webkit_web_view_get_uri(view);
    child->committed_uri = uri ? uri : "";
  }
  if (event == WEBKIT_LOAD_FINISHED) child->provisional = false;
}

// WebKit ends a page's web process when one of its loads is redirected to a
// local file, before any policy decision. That navigation never committed, so
// the view goes back to the page it showed; a few times a minute at most, so
// a page that keeps doing it can't loop.
void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* child = static_cast<GtkChildViews::Child*>(data);
  const bool in_navigation = child->provisional;
  child->provisional = false;
  if (reason != WEBKIT_WEB_PROCESS_CRASHED || !in_navigation || child->committed_uri.empty()) return;
  constexpr std::size_t kMaxRecoveries = 3;
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(child->recoveries, [&](auto t) { return now - t > std::chrono::minutes(1); });
  if (child->recoveries.size() >= kMaxRecoveries) return;
  child->recoveries.push_back(now);
  // The view lives on: handlers connected after this one (which treat the
  // end as the view's end) do not hear of it.
  g_signal_stop_emission_by_name(view, "web-process-terminated");
  webkit_web_view_load_uri(view, child->committed_uri.c_str());
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

std::string text_of(JSCValue* value) {
  if (value == nullptr || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return "";
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    std::string out = s ? s : "";
    g_free(s);
    return out;
  }
  // Numbers, booleans, objects and arrays come back as their JSON text.
  char* json = jsc_value_to_json(value, 0);
  std::string out = json ? json : "";
  g_free(json);
  return out;
}

struct Evaluation {
  std::function<void(std::string)> done;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> eval(static_cast<Evaluation*>(data));
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  const bool closed = g_object_get_data(G_OBJECT(view), kClosedKey) != nullptr;
  std::string text = value ? text_of(value) : "";
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  // The reference taken when the script was sent keeps the view valid until here.
  g_object_unref(view);
  if (!closed) eval->done(std::move(text));
}

}  // namespace

GtkChildViews::GtkChildViews(const std::string& data_dir, GtkWindow* window, GtkFixed* layer, WebKitWebView* main_view)
    : window_(window), layer_(layer), main_view_(main_view) {
  const std::string data = data_dir + "/webkit", cache = data_dir + "/webkit-cache";
  // The cookie database is opened in a folder that must exist already.
  g_mkdir_with_parents(data.c_str(), 0700);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               (data + "/cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  g_signal_connect(layer_, "destroy", G_CALLBACK(&GtkChildViews::on_layer_destroy), this);
}

GtkChildViews::~GtkChildViews() {
  if (layer_) g_signal_handlers_disconnect_by_data(layer_, this);
  for (auto& [label, child] : children_) {
    g_signal_handlers_disconnect_by_data(child->view, this);
    g_signal_handlers_disconnect_by_data(child->view, child);
    g_signal_handlers_disconnect_by_data(child->content, child);
    delete child;
  }
  g_object_unref(context_);
}

void GtkChildViews::on_layer_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkChildViews*>(data);
  self->layer_ = nullptr;
  self->main_view_ = nullptr;
  self->window_ = nullptr;
}

GtkChildViews::Child* GtkChildViews::find(std::string_view label) const {
  auto it = children_.find(label);
  return it == children_.end() ? nullptr : it->second;
}

std::vector<std::string> GtkChildViews::labels() const {
  std::vector<const Child*> sorted;
  for (const auto& [label, child] : children_) sorted.push_back(child);
  std::sort(sorted.begin(), sorted.end(), [](const Child* a, const Child* b) { return a->order < b->order; });
  std::vector<std::string> out;
  for (const Child* c : sorted) out.push_back(c->label);
  return out;
}

bool GtkChildViews::exists(std::string_view label) const { return find(label) != nullptr; }

Status GtkChildViews::add(const ChildViewSpec& spec) {
  if (!layer_) return fail("window main is gone");
  if (find(spec.label)) return fail("a webview with label `" + spec.label + "` already exists");

  auto* child = new Child();
  child->label = spec.label;
  child->content = webkit_user_content_manager_new();
  child->order = next_order_++;
  child->allow_navigation = spec.allow_navigation;
  child->refusal = spec.refusal;
  child->refuse_downloads = spec.refuse_downloads;
  if (!spec.start_script.empty()) {
    WebKitUserScript* script = webkit_user_script_new(spec.start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(child->content, script);
    webkit_user_script_unref(script);
  }
  // Same handler name as window main's bridge, so a call from this page is
  // answered with the refusal instead of hanging.
  webkit_user_content_manager_register_script_message_handler_with_reply(child->content, "vask", nullptr);
  g_signal_connect(child->content, "script-message-with-reply-received::vask", G_CALLBACK(&on_refused_message), child);

  child->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", child->content, nullptr));
  g_object_unref(child->content);  // the view holds it
  if (spec.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(child->view, &clear);
  }
  g_signal_connect(child->view, "decide-policy", G_CALLBACK(&on_decide_policy), child);
  g_signal_connect(child->view, "permission-request", G_CALLBACK(&on_permission_request), child);
  g_signal_connect(child->view, "script-dialog", G_CALLBACK(&on_script_dialog), child);
  g_signal_connect(child->view, "load-changed", G_CALLBACK(&on_load_changed), child);
  // First of the view's handlers of this signal: see on_process_terminated.
  g_signal_connect(child->view, "web-process-terminated", G_CALLBACK(&on_process_terminated), child);
  g_signal_connect(child->view, "destroy", G_CALLBACK(&GtkChildViews::on_destroy), this);
  watch_process_end(child);
  g_object_set_data(G_OBJECT(child->view), "vask-child-label", const_cast<char*>(child->label.c_str()));

  gtk_widget_set_size_request(GTK_WIDGET(child->view), to_size(spec.width), to_size(spec.height));
  // Later children are drawn, and take input, above earlier ones.
  gtk_fixed_put(layer_, GTK_WIDGET(child->view), to_pixels(spec.x), to_pixels(spec.y));
  children_[child->label] = child;
  gtk_widget_show(GTK_WIDGET(child->view));
  sync_layer();
  webkit_web_view_load_uri(child->view, spec.url.c_str());
  return ok_status();
}

void GtkChildViews::sync_layer() {
  if (!layer_) return;
  bool any_visible = false;
  for (const auto& [label, child] : children_)
    any_visible = any_visible || gtk_widget_get_visible(GTK_WIDGET(child->view));
  gtk_widget_set_visible(GTK_WIDGET(layer_), any_visible);
}

void GtkChildViews::on_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<GtkChildViews*>(data);
  for (auto it = self->children_.begin(); it != self->children_.end(); ++it) {
    Child* child = it->second;
    if (GTK_WIDGET(child->view) != widget) continue;
    g_object_set_data(G_OBJECT(widget), kClosedKey, GINT_TO_POINTER(1));
    g_signal_handlers_disconnect_by_data(child->view, child);
    g_signal_handlers_disconnect_by_data(child->content, child);
    self->children_.erase(it);
    delete child;
    self->sync_layer();
    return;
  }
}

Status GtkChildViews::set_position(std::string_view label, double x, double y) {
  Child* child = find(label);
  if (!child || !layer_) return fail("webview not found");
  gtk_fixed_move(layer_, GTK_WIDGET(child->view), to_pixels(x), to_pixels(y));
  return ok_status();
}

Status GtkChildViews::set_size(std::string_view label, double width, double height) {
  Child* child = find(label);
  if (!child) return fail("webview not found");
  gtk_widget_set_size_request(GTK_WIDGET(child->view), to_size(width), to_size(height));
  return ok_status();
}

Status GtkChildViews::set_visible(std::string_view label, bool visible) {
  Child* child = find(label);
  if (!child) return fail("webview not found");
  if (visible) {
    gtk_widget_show(GTK_WIDGET(child->view));
    // A size set while the view was hidden is not applied by the show alone
    // (GTK 3 drops resize requests of hidden widgets).
    gtk_widget_queue_resize(GTK_WIDGET(child->view));
  } else {
    gtk_widget_hide(GTK_WIDGET(child->view));
  }
  sync_layer();
  return ok_status();
}

// A view whose web process ended shows nothing and answers no read again:
// it is closed, and the page hears of it like of any closed view.
void GtkChildViews::watch_process_end(Child* child) {
  struct Ended {
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
      auto* self = static_cast<GtkChildViews*>(data);
      const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "vask-child-label"));
      const std::string ended = label ? label : "";
      // Destroyed from the loop, not from inside the view's own signal.
      g_object_ref(view);
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer v) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(v));
            return G_SOURCE_REMOVE;
          },
          view, g_object_unref);
      if (self->on_process_ended_ && !ended.empty()) self->on_process_ended_(ended);
    }
  };
  g_signal_connect(child->view, "web-process-terminated", G_CALLBACK(&Ended::on_terminated), this);
}

Status GtkChildViews::close(std::string_view label) {
  Child* child = find(label);
  if (!child) return fail("webview not found");
  gtk_widget_destroy(GTK_WIDGET(child->view));  // the destroy handler forgets it
  return ok_status();
}

Status GtkChildViews::load(std::string_view label, const std::string& url) {
  Child* child = find(label);
  if (!child) return fail("webview not found");
  webkit_web_view_load_uri(child->view, url.c_str());
  return ok_status();
}

Status GtkChildViews::evaluate(std::string_view label, const std::string& js, std::function<void(std::string)> done) {
  Child* child = find(label);
  if (!child) return fail("webview not found");
  if (!done) {
    webkit_web_view_evaluate_javascript(child->view, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return ok_status();
  }
  g_object_ref(child->view);
  webkit_web_view_evaluate_javascript(child->view, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                      &on_evaluated, new Evaluation{std::move(done)});
  return ok_status();
}

void GtkChildViews::unfocus_children() {
  if (!window_ || !main_view_) return;
  GtkWidget* focus = gtk_window_get_focus(window_);
  for (const auto& [label, child] : children_) {
    if (focus == GTK_WIDGET(child->view)) {
      gtk_widget_grab_focus(GTK_WIDGET(main_view_));
      return;
    }
  }
}

double GtkChildViews::zoom() const { return main_view_ ? webkit_web_view_get_zoom_level(main_view_) : 1.0; }

}  // namespace app_lib::shell
