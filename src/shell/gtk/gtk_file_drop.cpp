#include "shell/gtk/gtk_file_drop.h"

#include <memory>
#include <string>
#include <vector>

namespace app_lib::shell {

namespace {

enum Signal { Motion, Leave, Drop, Data, SignalCount };
constexpr const char* kSignalNames[SignalCount] = {"drag-motion", "drag-leave", "drag-drop", "drag-data-received"};

struct DropWatch {
  std::function<void(const FileDrag&)> report;
  // WebKit's own handlers of each signal. They come first and claim every
  // drag, so they are held back for the drags this watch takes.
  std::vector<gulong> webkit_handlers[SignalCount];
  bool inside = false;    // an outside drag is over the view
  bool entered = false;   // its paths are known and Enter was reported
  bool dropping = false;  // the drop waits for its data
  guint pending_leave = 0;
  std::vector<std::string> paths;
  Position position;
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool is_outside_file_drag(GdkDragContext* context) {
  // A source widget exists only for drags that started in this process.
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** u = uris; u && *u; ++u) {
    // Only local files have a path; links dragged from a browser have none.
    if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

void report(DropWatch* w, FileDrag::Phase phase) {
  FileDrag drag;
  drag.phase = phase;
  if (phase != FileDrag::Phase::Leave) drag.paths = w->paths;
  drag.position = w->position;
  w->report(drag);
}

void cancel_pending_leave(DropWatch* w) {
  if (w->pending_leave) g_source_remove(w->pending_leave);
  w->pending_leave = 0;
}

void hold_webkit(GtkWidget* view, DropWatch* w, Signal signal, bool hold) {
  for (gulong id : w->webkit_handlers[signal]) {
    if (hold)
      g_signal_handler_block(view, id);
    else
      g_signal_handler_unblock(view, id);
  }
}

bool is_ours(DropWatch* w, Signal signal, GdkDragContext* context) {
  return (signal == Motion || signal == Drop) ? is_outside_file_drag(context) : w->inside;
}

// Runs before any handler of the signal: decides whether WebKit's handlers
// sit this emission out. Our handler, connected last, lets them back in.
gboolean before_handlers(GSignalInvocationHint* hint, guint n, const GValue* params, gpointer signal_index) {
  if (n < 2) return TRUE;
  GObject* instance = static_cast<GObject*>(g_value_get_object(&params[0]));
  auto* w = instance ? static_cast<DropWatch*>(g_object_get_data(instance, "vask-file-drop")) : nullptr;
  if (!w) return TRUE;
  const auto signal = static_cast<Signal>(GPOINTER_TO_INT(signal_index));
  auto* context = GDK_DRAG_CONTEXT(g_value_get_object(&params[1]));
  if (is_ours(w, signal, context)) hold_webkit(GTK_WIDGET(instance), w, signal, true);
  (void)hint;
  return TRUE;  // stay installed
}

void install_hooks_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s = 0; s < SignalCount; ++s) {
    g_signal_add_emission_hook(g_signal_lookup(kSignalNames[s], GTK_TYPE_WIDGET), 0, before_handlers,
                               GINT_TO_POINTER(s), nullptr);
  }
}

void end_drag(DropWatch* w) {
  w->inside = w->entered = w->dropping = false;
  w->paths.clear();
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* w = static_cast<DropWatch*>(data);
  hold_webkit(view, w, Motion, false);
  if (!is_outside_file_drag(context)) return FALSE;
  cancel_pending_leave(w);
  w->position = {x, y};
  if (!w->inside) {
    w->inside = true;
    gtk_drag_get_data(view, context, uri_list_atom(), time);
  } else if (w->entered) {
    report(w, FileDrag::Phase::Over);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  g_signal_stop_emission_by_name(view, "drag-motion");
  return TRUE;
}

gboolean leave_now(gpointer data) {
  auto* w = static_cast<DropWatch*>(data);
  w->pending_leave = 0;
  if (w->inside && !w->dropping) {
    const bool was_reported = w->entered;
    end_drag(w);
    if (was_reported) report(w, FileDrag::Phase::Leave);
  }
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* view, GdkDragContext*, guint, gpointer data) {
  auto* w = static_cast<DropWatch*>(data);
  hold_webkit(view, w, Leave, false);
  if (!w->inside) return;
  // GTK sends a leave just before every drop; only a leave with no drop after
  // it means the drag went away.
  if (!w->pending_leave) w->pending_leave = g_idle_add(leave_now, w);
  g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* w = static_cast<DropWatch*>(data);
  hold_webkit(view, w, Drop, false);
  if (!is_outside_file_drag(context)) return FALSE;
  cancel_pending_leave(w);
  w->inside = true;
  w->dropping = true;
  w->position = {x, y};
  gtk_drag_get_data(view, context, uri_list_atom(), time);
  g_signal_stop_emission_by_name(view, "drag-drop");
  return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto* w = static_cast<DropWatch*>(data);
  hold_webkit(view, w, Data, false);
  if (!w->inside) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  w->paths = local_paths(selection);
  if (w->dropping) {
    if (!w->entered) report(w, FileDrag::Phase::Enter);
    report(w, FileDrag::Phase::Drop);
    end_drag(w);
    gtk_drag_finish(context, TRUE, FALSE, time);
    return;
  }
  if (!w->entered) {
    w->entered = true;
    report(w, FileDrag::Phase::Enter);
  }
}

void free_watch(gpointer data) {
  auto* w = static_cast<DropWatch*>(data);
  cancel_pending_leave(w);
  delete w;
}

}  // namespace

void watch_file_drops(WebKitWebView* view, std::function<void(const FileDrag&)> report) {
  auto* w = new DropWatch{std::move(report)};
  for (int s = 0; s < SignalCount; ++s) {
    const guint id = g_signal_lookup(kSignalNames[s], GTK_TYPE_WIDGET);
    // Every handler present now is WebKit's; ours are connected below.
    while (gulong h =
               g_signal_handler_find(view, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED),
                                     id, 0, nullptr, nullptr, nullptr)) {
      w->webkit_handlers[s].push_back(h);
      g_signal_handler_block(view, h);
    }
    for (gulong h : w->webkit_handlers[s]) g_signal_handler_unblock(view, h);
  }
  install_hooks_once();
  g_object_set_data_full(G_OBJECT(view), "vask-file-drop", w, free_watch);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), w);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), w);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), w);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), w);
}

}  // namespace app_lib::shell
