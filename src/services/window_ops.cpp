#include "services/service_ops.h"

namespace app_lib::services {
namespace {

using Op = std::function<Result<nlohmann::json>(shell::Window&, const nlohmann::json&)>;

Result<shell::Size> size_arg(const nlohmann::json& args) {
  auto w = int_arg(args, "width");
  if (!w) return fail(w.error());
  auto h = int_arg(args, "height");
  if (!h) return fail(h.error());
  return shell::Size{*w, *h};
}

nlohmann::json size_json(shell::Size s) { return {{"width", s.width}, {"height", s.height}}; }

Result<nlohmann::json> done(Status s) {
  if (!s) return fail(s.error());
  return nlohmann::json();
}

}  // namespace

void add_window_ops(ServiceOps& ops) {
  const std::map<std::string, Op> table{
      {"set_size", [](shell::Window& w, const nlohmann::json& a) -> Result<nlohmann::json> {
         auto s = size_arg(a);
         if (!s) return fail(s.error());
         return done(w.set_size(*s));
       }},
      {"set_min_size", [](shell::Window& w, const nlohmann::json& a) -> Result<nlohmann::json> {
         auto s = size_arg(a);
         if (!s) return fail(s.error());
         return done(w.set_min_size(*s));
       }},
      {"center", [](shell::Window& w, const nlohmann::json&) { return done(w.center()); }},
      {"set_focus", [](shell::Window& w, const nlohmann::json&) { return done(w.set_focus()); }},
      {"inner_size", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return size_json(w.inner_size()); }},
      {"outer_size", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return size_json(w.outer_size()); }},
      {"outer_position", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> {
         const auto p = w.outer_position();
         return nlohmann::json{{"x", p.x}, {"y", p.y}};
       }},
      {"scale_factor", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(w.scale_factor()); }},
      {"title", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(w.title()); }},
      {"is_visible", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(w.is_visible()); }},
      {"is_focused", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(w.is_focused()); }},
      {"is_minimized", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(w.is_minimized()); }},
      {"is_maximized", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(w.is_maximized()); }},
      {"is_fullscreen", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(w.is_fullscreen()); }},
      {"is_resizable", [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(w.is_resizable()); }},
  };
  for (const auto& [name, op] : table) {
    ops["plugin:window|" + name] = [op](const nlohmann::json& args, OpContext& ctx, OpReply reply) {
      // Window operations act on the calling window, which is always `main`.
      shell::Window* window = ctx.app.window("main");
      if (window == nullptr) return reply(fail("window not found"));
      reply(op(*window, args));
    };
  }
}

}  // namespace app_lib::services
