/*
 * Follows downloads of a web context from start to finish. A download that belongs to the main
 * view gets a Transfer, which its signal handlers fill in: a destination is reserved, a failure
 * may be noted, and the finish handler turns the result into one report. Other downloads are
 * cancelled as they start. The hooks sit in one Watch that the transfers point to, so it has to
 * outlive them.
 */
#include "shell/gtk/gtk_downloads.h"

#include <glib/gstdio.h>

#include <memory>

#include "log.h"

namespace app_lib::shell {

namespace {

struct Watch {
  DownloadHooks hooks;
};

// One download's progress; freed with the download.
struct Transfer {
  Watch* watch = nullptr;
  std::string suggested;
  std::string path;
  bool failed = false;
  std::string message;
};

// Falls back to Downloads in the home folder when no such special directory is set. The folder is
// made if missing, because a file is reserved in it next.
std::string downloads_dir() {
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string path = dir ? dir : std::string(g_get_home_dir()) + "/Downloads";
  g_mkdir_with_parents(path.c_str(), 0755);
  return path;
}

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  transfer->suggested = suggested ? suggested : "";
  auto reserved = transfer->watch->hooks.reserve ? transfer->watch->hooks.reserve(downloads_dir(), transfer->suggested)
                                                 : Result<std::string>(fail("downloads are not taken"));
  if (!reserved) {
    // Set before the cancel: cancelling makes WebKit emit "failed" and then "finished", and
    // on_failed keeps a message that is already there.
    transfer->failed = true;
    transfer->message = reserved.error();
    webkit_download_cancel(download);
    return TRUE;
  }
  // Stored only once the reservation succeeded, so on_finished can take a non-empty path as a file
  // it may remove.
  transfer->path = *reserved;
  // The empty file is ours: it was made for this download and nothing else.
  webkit_download_set_allow_overwrite(download, TRUE);
  // WebKit takes the destination as a file URI, in which a space in the name becomes %20.
  gchar* uri = g_filename_to_uri(transfer->path.c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  transfer->failed = true;
  if (transfer->message.empty()) transfer->message = error && error->message ? error->message : "download failed";
}

// Runs after failures too, since WebKit emits "finished" after "failed"; the flag tells the two
// apart.
void on_finished(WebKitDownload*, gpointer data) {
  auto* transfer = static_cast<Transfer*>(data);
  DownloadReport report;
  report.ok = !transfer->failed;
  report.path = report.ok ? transfer->path : "";
  report.name = report.ok ? base_name(transfer->path) : transfer->suggested;
  report.message = transfer->message;
  // A failed download leaves no empty file behind under its name.
  if (!report.ok && !transfer->path.empty()) g_remove(transfer->path.c_str());
  if (report.ok)
    log::target("app_lib::shell")->info("download saved to {}", transfer->path);
  else
    log::target("app_lib::shell")->warn("download failed: {}", transfer->message);
  if (transfer->watch->hooks.report) transfer->watch->hooks.report(report);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  WebKitWebView* main = watch->hooks.main_view ? watch->hooks.main_view() : nullptr;
  // The null check is needed on its own: a download without a web view also gives null, and the
  // two would compare equal.
  if (!main || webkit_download_get_web_view(download) != main) {
    log::target("app_lib::shell")->warn("download refused: not from window main");
    webkit_download_cancel(download);
    return;
  }
  auto* transfer = new Transfer{watch};
  // The handlers get a bare pointer, so the Transfer is tied to the download that emits their
  // signals.
  g_object_set_data_full(G_OBJECT(download), "vask-transfer", transfer,
                         [](gpointer p) { delete static_cast<Transfer*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), transfer);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), transfer);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), transfer);
}

}  // namespace

void watch_downloads(WebKitWebContext* context, DownloadHooks hooks) {
  // Lives as long as the context, which lives as long as the program.
  auto* watch = new Watch{std::move(hooks)};
  g_object_set_data_full(G_OBJECT(context), "vask-downloads", watch, [](gpointer p) { delete static_cast<Watch*>(p); });
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), watch);
}

}  // namespace app_lib::shell
