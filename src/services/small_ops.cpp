// The services whose operations are a line or two each.
#include <sys/utsname.h>

#include <clocale>
#include <cstdlib>

#include "services/service_ops.h"

namespace app_lib::services {

Status open_allowed_address(shell::App& app, const ServiceState& state, const std::string& address) {
  // regex_search accepts a match anywhere in the address, so a pattern meant for its beginning has
  // to carry its own anchor.
  if (!std::regex_search(address, state.open_pattern)) return fail("Not allowed to open path " + address);
  return app.open_with_system(address);
}

void add_process_ops(ServiceOps& ops, ServiceState& state) {
  ops["plugin:process|exit"] = typed_op("plugin:process|exit", {{"code", ArgType::Integer, true}},
                                        [](const Args& a, OpContext& ctx, OpReply reply) {
                                          // Without a code the program exits with 0.
                                          const int code = a.given(0) ? a.integer(0) : 0;
                                          // The reply goes out before quit is asked for, so the
                                          // page's call is answered while the loop still runs;
                                          // restart keeps the same order.
                                          reply(nlohmann::json());
                                          ctx.app.quit(code);
                                        });
  ops["plugin:process|restart"] = [&state](const nlohmann::json&, OpContext& ctx, OpReply reply) {
    // The new process starts once the loop has ended, so the bus name is free.
    state.restart_requested = true;
    reply(nlohmann::json());
    ctx.app.quit(0);
  };
}

void add_notification_ops(ServiceOps& ops) {
  // Permission is a fixed answer here: nobody is asked, and nothing is stored.
  ops["plugin:notification|is_permission_granted"] = [](const nlohmann::json&, OpContext&, OpReply reply) {
    reply(nlohmann::json(true));
  };
  ops["plugin:notification|request_permission"] = [](const nlohmann::json&, OpContext&, OpReply reply) {
    reply(nlohmann::json("granted"));
  };
  // Copies the handler assigned just above, so it must stay after that assignment or it would copy
  // an empty entry.
  ops["plugin:notification|permission_state"] = ops["plugin:notification|request_permission"];
  ops["plugin:notification|notify"] = typed_op(
      "plugin:notification|notify", {{"title", ArgType::String}, {"body", ArgType::String, true}},
      [](const Args& a, OpContext& ctx, OpReply reply) {
        // Decoding checks the type of the title, not its content, so an empty string has to be
        // refused here. A missing body is let through as an empty one.
        if (a.str(0).empty()) return reply(fail("a notification needs a title"));
        if (auto s = ctx.app.notify(a.str(0), a.opt_str(1).value_or("")); !s) return reply(fail(s.error()));
        reply(nlohmann::json());
      },
      true);
}

void add_shell_open_ops(ServiceOps& ops, ServiceState& state) {
  ops["plugin:shell|open"] = typed_op("plugin:shell|open", {{"path", ArgType::String}},
                                      [&state](const Args& a, OpContext& ctx, OpReply reply) {
                                        // An address that fails the pattern and one the system
                                        // handler could not open both come back to the page as an
                                        // error; success replies null.
                                        if (auto s = open_allowed_address(ctx.app, state, a.str(0)); !s)
                                          return reply(fail(s.error()));
                                        reply(nlohmann::json());
                                      });
}

void add_os_ops(ServiceOps& ops) {
  // Gathered once, on the first call, and then kept: a later change of LANG is not seen.
  static const auto facts = [] {
    utsname u{};
    uname(&u);
    const char* lang = std::getenv("LANG");
    std::string locale = lang && *lang ? lang : "en_US";
    // Cuts off the encoding and then swaps underscores for hyphens: "de_DE.UTF-8" becomes "de_DE",
    // then "de-DE". Without a dot, find returns npos and the whole string stays. An unset or empty
    // LANG ends up as "en-US".
    locale = locale.substr(0, locale.find('.'));
    for (char& c : locale) c = c == '_' ? '-' : c;
    return std::map<std::string, nlohmann::json>{{"arch", u.machine},   {"exe_extension", ""}, {"family", "unix"},
                                                 {"locale", locale},    {"os_type", "linux"},  {"platform", "linux"},
                                                 {"version", u.release}};
  }();
  for (const auto& [name, value] : facts) {
    // Each handler owns a copy of its fact, so it doesn't depend on the loop variables. The map's
    // keys become the operation names, as in "plugin:os|arch".
    ops["plugin:os|" + name] = [value = value](const nlohmann::json&, OpContext&, OpReply reply) { reply(value); };
  }
}

void add_clipboard_ops(ServiceOps& ops) {
  ops["plugin:clipboard-manager|read_text"] = [](const nlohmann::json&, OpContext& ctx, OpReply reply) {
    // The callback takes its own copy of reply, so it can still answer if the text arrives after
    // this handler has returned.
    ctx.app.read_clipboard_text([reply](Result<std::string> text) {
      if (!text) return reply(fail(text.error()));
      reply(nlohmann::json(*text));
    });
  };
  ops["plugin:clipboard-manager|write_text"] =
      typed_op("plugin:clipboard-manager|write_text", {{"text", ArgType::String}},
               [](const Args& a, OpContext& ctx, OpReply reply) {
                 if (auto s = ctx.app.write_clipboard_text(a.str(0)); !s) return reply(fail(s.error()));
                 reply(nlohmann::json());
               });
}

void add_dialog_ops(ServiceOps& ops) {
  using Kind = shell::DialogRequest::Kind;
  // The five operations share one argument list and one body and differ only in the kind. The
  // map's keys are the names the page calls, as in "plugin:dialog|ask".
  const std::map<std::string, Kind> kinds{{"message", Kind::Message},
                                          {"ask", Kind::Ask},
                                          {"confirm", Kind::Confirm},
                                          {"open", Kind::Open},
                                          {"save", Kind::Save}};
  for (const auto& [name, kind] : kinds) {
    const std::string key = "plugin:dialog|" + name;
    ops[key] = typed_op(
        key,
        {{"title", ArgType::String, true},
         {"message", ArgType::String, true},
         {"directory", ArgType::Boolean, true},
         {"multiple", ArgType::Boolean, true}},
        [kind = kind](const Args& a, OpContext& ctx, OpReply reply) {
          shell::DialogRequest request;
          request.kind = kind;
          // The numbers are positions in the argument list above: 0 title, 1 message, 2 directory,
          // 3 multiple. Reordering that list means renumbering here. Missing texts become empty
          // strings.
          request.title = a.opt_str(0).value_or("");
          request.message = a.opt_str(1).value_or("");
          // given is tested first, so an omitted flag counts as false and is not read.
          request.directory = a.given(2) && a.boolean(2);
          request.multiple = a.given(3) && a.boolean(3);
          reply(ctx.app.run_dialog(request));
        },
        true);
  }
}

void add_deep_link_ops(ServiceOps& ops, ServiceState& state) {
  ops["plugin:deep-link|get_current"] = [&state](const nlohmann::json&, OpContext&, OpReply reply) {
    // Without start-up links the page gets null, not an empty array; otherwise it gets an array,
    // even for a single link. The list is not cleared, so asking again gives the same answer.
    if (state.startup_links.empty()) return reply(nlohmann::json());
    reply(nlohmann::json(state.startup_links));
  };
}

void add_fs_ops(ServiceOps& ops) {
  // The file-system scope is empty: every operation is granted and every path refused.
  for (const char* name : {"mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
                           "read_text_file_lines_next", "exists", "write_text_file"}) {
    ops[std::string("plugin:fs|") + name] = [](const nlohmann::json& args, OpContext&, OpReply reply) {
      // contains is false when args is not an object, so the indexing runs only on a key that
      // exists. A missing or non-string path is reported as empty, while "/tmp/a" gives "forbidden
      // path: /tmp/a is outside the file-system scope".
      const std::string path = args.contains("path") && args["path"].is_string() ? args["path"].get<std::string>() : "";
      reply(fail("forbidden path: " + path + " is outside the file-system scope"));
    };
  }
}

}  // namespace app_lib::services
