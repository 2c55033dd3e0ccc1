// The smallest WebKitGTK program that shows the packed start page from a
// custom scheme: the baseline of the cold-start measurement. It prints one
// line when the page has loaded and keeps the page on screen until it is
// ended, so its first paint can be seen too.
//
// With --views N URL it also lays N bare web views of a web context of their
// own over the page, each showing URL, prints "views loaded" once all have
// loaded and runs until its standard input closes: the baseline of the
// agent-view memory measurement.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_request.h"

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
  auto answer = app_lib::assets::resolve_asset_request(app_lib::assets::embedded_assets(),
                                                       webkit_uri_scheme_request_get_path(request));
  if (!answer) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  auto* body = new std::vector<std::uint8_t>(std::move(answer->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

int views_wanted = 0;
int views_loaded = 0;

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("page loaded\n");
  std::fflush(stdout);
}

void on_view_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || ++views_loaded != views_wanted) return;
  std::printf("views loaded\n");
  std::fflush(stdout);
}

gboolean on_stdin(gint, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "vask-app", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "vask-app");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 540, 700);
  gtk_window_set_title(GTK_WINDOW(window), "minimal webview");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "vask-app://app/index.html");
  if (argc == 4 && std::strcmp(argv[1], "--views") == 0) {
    views_wanted = std::atoi(argv[2]);
    GtkWidget* layer = gtk_fixed_new();
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer);
    WebKitWebContext* own = webkit_web_context_new_ephemeral();
    for (int i = 0; i < views_wanted; ++i) {
      GtkWidget* v = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", own, nullptr));
      gtk_widget_set_size_request(v, 150, 300);
      gtk_fixed_put(GTK_FIXED(layer), v, i * 150, 0);
      g_signal_connect(v, "load-changed", G_CALLBACK(on_view_load), nullptr);
      webkit_web_view_load_uri(WEBKIT_WEB_VIEW(v), argv[3]);
    }
    g_unix_fd_add(0, G_IO_IN, on_stdin, nullptr);
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
