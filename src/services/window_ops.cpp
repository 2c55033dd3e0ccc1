/*
 * Answers the page's window calls by mapping names such as "set_size" to lambdas over
 * shell::Window, registered in ops under "plugin:window|". A call looks up window `main`, runs its
 * lambda and replies with the result. Setters pass their Status through done(), which makes null
 * of success; getters return plain JSON values. The two size setters share size_arg, which decodes
 * and checks width and height before the window is touched.
 */
#include "services/service_ops.h"

namespace app_lib::services {
namespace {

using Op = std::function<Result<nlohmann::json>(shell::Window&, const nlohmann::json&)>;

// Sizes are logical pixels; a fraction is dropped, as before.
Result<shell::Size> size_arg(std::string_view name, const nlohmann::json& args) {
  // Static, so the list is built once; its order fixes the indexes, 0 for width and 1 for height.
  static const std::vector<ArgSpec> specs{{"width", ArgType::Number}, {"height", ArgType::Number}};
  auto a = decode_named(name, specs, CallPayload{args, false});
  if (!a) return fail(a.error());
  for (double v : {a->number(0), a->number(1)}) {
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The limit also keeps the casts below within int.
    if (!(v >= 0 && v <= 1e6)) return fail("invalid size for `" + std::string(name) + "`: out of range");
  }
  // The casts cut toward zero: 800.9 by 600.5 becomes 800 by 600.
  return shell::Size{static_cast<int>(a->number(0)), static_cast<int>(a->number(1))};
}

nlohmann::json size_json(shell::Size s) { return {{"width", s.width}, {"height", s.height}}; }

// Lets an operation without a result share the Op type: success becomes null and a failure keeps
// its message.
Result<nlohmann::json> done(Status s) {
  if (!s) return fail(s.error());
  return nlohmann::json();
}

}  // namespace

void add_window_ops(ServiceOps& ops) {
  // The key is the name without the prefix, which the loop below adds.
  const std::map<std::string, Op> table{
      {"set_size",
       [](shell::Window& w, const nlohmann::json& a) -> Result<nlohmann::json> {
         auto s = size_arg("set_size", a);
         if (!s) return fail(s.error());
         return done(w.set_size(*s));
       }},
      {"set_min_size",
       [](shell::Window& w, const nlohmann::json& a) -> Result<nlohmann::json> {
         auto s = size_arg("set_min_size", a);
         if (!s) return fail(s.error());
         return done(w.set_min_size(*s));
       }},
      {"center", [](shell::Window& w, const nlohmann::json&) { return done(w.center()); }},
      {"set_focus", [](shell::Window& w, const nlohmann::json&) { return done(w.set_focus()); }},
      {"inner_size",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return size_json(w.inner_size()); }},
      {"outer_size",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return size_json(w.outer_size()); }},
      {"outer_position",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> {
         const auto p = w.outer_position();
         return nlohmann::json{{"x", p.x}, {"y", p.y}};
       }},
      {"scale_factor",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> {
         return nlohmann::json(w.scale_factor());
       }},
      {"title",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> { return nlohmann::json(w.title()); }},
      {"is_visible",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> {
         return nlohmann::json(w.is_visible());
       }},
      {"is_focused",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> {
         return nlohmann::json(w.is_focused());
       }},
      {"is_minimized",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> {
         return nlohmann::json(w.is_minimized());
       }},
      {"is_maximized",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> {
         return nlohmann::json(w.is_maximized());
       }},
      {"is_fullscreen",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> {
         return nlohmann::json(w.is_fullscreen());
       }},
      {"is_resizable",
       [](shell::Window& w, const nlohmann::json&) -> Result<nlohmann::json> {
         return nlohmann::json(w.is_resizable());
       }},
  };
  for (const auto& [name, op] : table) {
    // op is copied into the handler because the table is local and gone by the time a call comes
    // in.
    ops["plugin:window|" + name] = [op = op](const nlohmann::json& args, OpContext& ctx, OpReply reply) {
      // Window operations act on the calling window, which is always `main`.
      shell::Window* window = ctx.app.window("main");
      // Checked on each call, since App::window can give null once the window is closed.
      if (window == nullptr) return reply(fail("window not found"));
      reply(op(*window, args));
    };
  }
}

}  // namespace app_lib::services
