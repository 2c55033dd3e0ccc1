// Child web views of window `main` on the GTK backend: kept in the overlay
// layer above `main`'s page, each with a content manager of its own, and all
// in a web context of their own, so what outside sites store stays apart
// from `main`'s website data.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>

#include "shell/shell.h"

namespace app_lib::shell {

class GtkChildViews final : public ChildViews {
 public:
  // `layer` is the GtkFixed over `main_view`; both belong to window `main`.
  // The views' website data lives under `data_dir`.
  GtkChildViews(const std::string& data_dir, GtkWindow* window, GtkFixed* layer, WebKitWebView* main_view);
  ~GtkChildViews() override;

  bool alive() const { return layer_ != nullptr; }

  std::vector<std::string> labels() const override;
  bool exists(std::string_view label) const override;
  Status add(const ChildViewSpec& spec) override;
  Status set_position(std::string_view label, double x, double y) override;
  Status set_size(std::string_view label, double width, double height) override;
  Status set_visible(std::string_view label, bool visible) override;
  Status close(std::string_view label) override;
  Status load(std::string_view label, const std::string& url) override;
  Status evaluate(std::string_view label, const std::string& js, std::function<void(std::string)> done) override;
  void unfocus_children() override;
  double zoom() const override;

  struct Child;

  // Called with the label of a view closed because its web process ended.
  void set_on_process_ended(std::function<void(const std::string& label)> callback) {
    on_process_ended_ = std::move(callback);
  }

 private:
  void watch_process_end(Child* child);
  Child* find(std::string_view label) const;
  static void on_destroy(GtkWidget* widget, gpointer self);
  // The layer is shown exactly while one of its views is.
  void sync_layer();
  static void on_layer_destroy(GtkWidget* widget, gpointer self);

  WebKitWebContext* context_;
  GtkWindow* window_;
  GtkFixed* layer_;
  WebKitWebView* main_view_;
  std::map<std::string, Child*, std::less<>> children_;
  std::uint64_t next_order_ = 0;
  std::function<void(const std::string&)> on_process_ended_;
};

}  // namespace app_lib::shell
