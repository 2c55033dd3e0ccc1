/*
 * Runs the child webviews that agent commands open in the main window, plus a separate shield
 * view. command_defs ties command names and argument lists to functions; those that touch views
 * derive a label from the tab where they need one and do the work on the main thread through
 * on_main. check_url judges an address before a command uses it, and navigation_allowed goes along
 * with each new view. Moving, navigating or closing a missing view succeeds without effect, while
 * eval and read fail. No list of tabs is kept here: the labels of the existing views are the
 * state.
 */
#include "commands/agent_browser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <future>
#include <memory>

#include "acl.h"
#include "log.h"
#include "shell/shell.h"

namespace app_lib::embedded {
extern const std::string_view page_driver;
}

namespace app_lib::commands::agent_browser {
namespace {

using Value = CommandValue;
// Agent views are recognised by this prefix alone, so counting, hiding and closing them all depend
// on labels built by label_for.
constexpr std::string_view kLabelPrefix = "agent-browser-";

// Documents may embed any character; "#" and "%" are written out so the
// data address keeps the whole document.
constexpr std::string_view kShieldPage =
    "data:text/html,<!doctype html><html><head><meta charset=utf-8><style>"
    "html,body{margin:0;height:100%25;background:transparent;cursor:not-allowed;overflow:hidden}"
    "%23o{position:fixed;inset:0}</style></head><body><div id=o></div><script>"
    "['click','mousedown','mouseup','dblclick','wheel','keydown','keyup','keypress','contextmenu',"
    "'touchstart','touchmove'].forEach(function(t){document.addEventListener(t,function(e){"
    "e.preventDefault();e.stopPropagation()},{capture:true,passive:false})})</script></body></html>";

std::shared_ptr<spdlog::logger> logger() { return log::target("app_lib::commands::agent_browser"); }

// Runs one job on the main thread and waits for its answer.
Result<Value> on_main(shell::App& app, std::function<Result<Value>()> job) {
  // Posting and then waiting here would block the very loop that has to run the job, so on the
  // main thread it is called directly.
  if (app.on_main_thread()) return job();
  // A promise can't be copied, and neither could a closure that held one; the shared pointer keeps
  // the posted closure copyable.
  auto promise = std::make_shared<std::promise<Result<Value>>>();
  auto answer = promise->get_future();
  app.post([promise, job = std::move(job)] { promise->set_value(job()); });
  try {
    // The caller's frame stays alive during this wait, which is why jobs may capture arguments
    // such as url_arg and js by reference.
    return answer.get();
  } catch (const std::future_error&) {
    // The queued job was dropped unrun: the main loop has ended.
    return fail("event loop is gone");
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes of non-ASCII text can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The scheme of an absolute address, lower-cased; empty when there is none.
std::string scheme_of(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return "";
  for (std::size_t i = 1; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // The first colon ends the scheme, so "localhost:3000" has the scheme "localhost" and
    // check_url refuses it. In "a/b:c" the slash comes first and there is no scheme.
    if (c == ':') return lower(url.substr(0, i));
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
  }
  return "";
}

// Splits what follows "http:" or "https:" into host and port and checks both. From
// "//me@host:8080/p" the authority is "me@host:8080", the host "host" and the port "8080".
Status check_host(std::string_view rest) {
  std::size_t start = 0;
  while (start < rest.size() && (rest[start] == '/' || rest[start] == '\\')) ++start;
  // Slashes and backslashes in any number were skipped before this, as URL parsers do for web
  // schemes, so one, two or three of them lead to the same host.
  const std::size_t end = rest.find_first_of("/\\?#", start);
  std::string_view authority = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  // The last "@" ends the user part: in "a@b@c" the host is "c".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return fail("invalid IPv6 address");
    // An IPv6 host keeps its brackets, since its own colons would otherwise be taken for the port
    // separator. "[::1]:80" splits into "[::1]" and ":80", and the colon is dropped below.
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!port.empty() && port.front() != ':') return fail("invalid port number");
    if (!port.empty()) port.remove_prefix(1);
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    // The split is at the last colon. With "a:b:80" the host becomes "a:b", which the character
    // check below refuses because of its colon.
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) return fail("empty host");
  if (host.front() != '[') {
    for (char c : host) {
      const auto u = static_cast<unsigned char>(c);
      // Bytes from 0x80 up pass, so a domain name written in UTF-8 is accepted here.
      if (u <= 0x20 || u == 0x7f || std::string_view("#/:<>?@[\\]^|").find(c) != std::string_view::npos) {
        return fail("invalid domain character");
      }
    }
  }
  // The order keeps stoi from throwing: at most five characters, then digits only, so the largest
  // value it sees is 99999. An empty port, as in "host:", is accepted.
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (!port.empty() && std::stoi(std::string(port)) > 65535)) {
    return fail("invalid port number");
  }
  return ok_status();
}

}  // namespace

// A missing tab and an empty one both mean "agent-browser-0"; tab "7" gives "agent-browser-7".
std::string label_for(const std::optional<std::string>& tab) {
  return std::string(kLabelPrefix) + (tab && !tab->empty() ? *tab : "0");
}

bool is_agent_label(std::string_view label) {
  return label.size() >= kLabelPrefix.size() && label.starts_with(kLabelPrefix);
}

Result<std::string> check_url(std::string_view input) {
  // As a URL parser reads it: no surrounding spaces or controls, no tabs or line breaks.
  std::size_t first = 0, last = input.size();
  while (first < last && static_cast<unsigned char>(input[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(input[last - 1]) <= 0x20) --last;
  std::string url;
  // Tabs and line breaks are dropped from the middle as well, so "ht", a line break and "tp:" are
  // judged as "http:". On success the cleaned text is returned, not the input.
  for (char c : input.substr(first, last - first)) {
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  const std::string scheme = scheme_of(url);
  if (scheme.empty()) return fail("invalid url: relative URL without a base");
  // Lower-casing keeps the length, so the scheme's size also fits the original spelling; one more
  // skips the colon.
  const std::string_view rest = std::string_view(url).substr(scheme.size() + 1);
  if (scheme == "http" || scheme == "https") {
    if (auto host = check_host(rest); !host) return fail("invalid url: " + host.error());
    return url;
  }
  // Neither form has a host to check. Of the about addresses only "about:blank" passes, with
  // "blank" spelled in lower case.
  if (scheme == "data" || (scheme == "about" && rest == "blank")) return url;
  // Local files, script addresses and the program's own scheme stay out of reach.
  return fail("invalid url: scheme not allowed");
}

// Judges an address by scheme alone, without the host check of check_url. When scheme_of returns
// "about", the six characters "about:" are present, so substr(6) can't throw.
bool navigation_allowed(std::string_view uri) {
  const std::string scheme = scheme_of(uri);
  if (scheme == "http" || scheme == "https" || scheme == "data") return true;
  // about:srcdoc is a frame's inline document, written by the page itself.
  return scheme == "about" && (uri.substr(6) == "blank" || uri.substr(6) == "srcdoc");
}

std::string redact_url(std::string_view url) {
  const auto cut = url.find_first_of("?#");
  std::string out(url.substr(0, cut));
  if (const auto scheme_end = out.find("://"); scheme_end != std::string::npos) {
    const auto start = scheme_end + 3;
    // Without a slash after the host, find returns npos and min puts the end at the end of the
    // text. An "@" in the path lies behind this end and is left alone.
    const auto end = std::min(out.find('/', start), out.size());
    const auto at = out.substr(start, end - start).rfind('@');
    // The position counts from start, so at + 1 characters cover the user part and the "@" itself.
    if (at != std::string::npos) out.erase(start, at + 1);
  }
  if (cut == std::string_view::npos) return out;
  // If "#" comes first, a later "?" belongs to the fragment, so the other branch adds just the one
  // mark.
  if (url[cut] == '?') {
    out += "?…";
    if (url.find('#', cut) != std::string_view::npos) out += "#…";
  } else {
    out += "#…";
  }
  return out;
}

std::string format_number(double value) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buf, end);
}

// Scales page bounds by the zoom factor. Width and height are raised to at least 1 before scaling,
// so a width of 0 at zoom 1.5 gives 1.5; positions may be zero or negative.
Rect placed(Rect b, double zoom) {
  // Not-a-number fails every comparison and so becomes 1 as well.
  auto floor1 = [](double v) { return v >= 1 ? v : 1.0; };
  // Written as a negated comparison so that not-a-number is caught along with zero and negative
  // zoom.
  if (!(zoom > 0)) zoom = 1;
  return {b.x * zoom, b.y * zoom, floor1(b.width) * zoom, floor1(b.height) * zoom};
}

// The address enters the script as a JSON string, so quotes and backslashes in it can't end the
// literal. The replace handler substitutes invalid UTF-8, where the default one would throw.
std::string navigation_script(std::string_view url) {
  const std::string literal =
      nlohmann::json(std::string(url)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "window.location.href = " + literal + ";";
}

std::string_view shield_page_url() { return kShieldPage; }

// Errors from single views are dropped, so one failed close doesn't keep the others open. The work
// happens on the calling thread; close_all_agent_browser brings it to the main thread.
void close_all_views(shell::App& app) {
  shell::ChildViews* views = app.child_views();
  if (views == nullptr) return;
  for (const std::string& label : views->labels()) {
    if (is_agent_label(label) || label == kShieldLabel) (void)views->close(label);
  }
}

namespace {

// Takes unscaled bounds and reads the current zoom on each call, so callers must not scale them
// first.
void apply_bounds(shell::ChildViews& views, std::string_view label, Rect bounds) {
  const Rect r = placed(bounds, views.zoom());
  (void)views.set_position(label, r.x, r.y);
  (void)views.set_size(label, r.width, r.height);
}

// Common ground of agent views and the shield: both get scaled bounds, the navigation filter and
// the ban on downloads. What differs, such as the start script or transparency, is set by the
// caller afterwards.
shell::ChildViewSpec view_spec(std::string label, std::string url, Rect bounds, double zoom) {
  const Rect r = placed(bounds, zoom);
  shell::ChildViewSpec spec;
  spec.label = std::move(label);
  spec.url = std::move(url);
  spec.x = r.x;
  spec.y = r.y;
  spec.width = r.width;
  spec.height = r.height;
  spec.allow_navigation = &navigation_allowed;
  // Gives the same wording that Bridge uses for a key it refuses.
  spec.refusal = [](std::string_view key) { return acl::refusal(key); };
  spec.refuse_downloads = true;
  return spec;
}

// A tab that already has a view is moved, shown and sent to the address; a view is created only
// when the tab has none. Embedding an open tab again therefore works even at the tab limit.
Result<Value> agent_browser_embed(shell::App& app, const std::string& url_arg, Rect bounds,
                                  const std::optional<std::string>& tab) {
  // Checked before the main thread is involved, so a refused address returns at once and leaves
  // the views untouched.
  auto url = check_url(url_arg);
  if (!url) return fail(url.error());
  const std::string label = label_for(tab);
  return on_main(app, [&app, &url_arg, url = *url, bounds, label]() -> Result<Value> {
    shell::ChildViews* views = app.child_views();
    if (views != nullptr && views->exists(label)) {
      apply_bounds(*views, label, bounds);
      (void)views->set_visible(label, true);
      if (auto ran = views->evaluate(label, navigation_script(url_arg), nullptr); !ran) return fail(ran.error());
      return Value();
    }
    // Counting and adding in one main-thread step: two embeds in flight can't both pass the limit.
    if (views != nullptr) {
      const auto labels = views->labels();
      // The new view isn't in the list yet, hence >=: with kTabLimit - 1 agent views open one more
      // fits, with kTabLimit none does. The cast matches the signed result of count_if.
      if (std::count_if(labels.begin(), labels.end(), [](const std::string& l) { return is_agent_label(l); }) >=
          static_cast<std::ptrdiff_t>(kTabLimit)) {
        return fail("tab limit reached (" + std::to_string(kTabLimit) + ")");
      }
    }
    if (views == nullptr || app.window("main") == nullptr) {
      logger()->error("[agent-browser] embed: main window 'main' not found");
      return fail("main window not found");
    }
    shell::ChildViewSpec spec = view_spec(label, url, bounds, views->zoom());
    // Agent views alone get the driver script; the shield is added without one.
    spec.start_script = std::string(embedded::page_driver);
    // Logs the bounds as the caller gave them, before zoom and the minimum size are applied.
    logger()->info("[agent-browser] embed[{}]: add_child at ({},{}) {}x{} url={}", label, format_number(bounds.x),
                   format_number(bounds.y), format_number(bounds.width), format_number(bounds.height),
                   redact_url(url_arg));
    if (auto added = views->add(spec); !added) {
      logger()->error("[agent-browser] embed: add_child FAILED: {}", added.error());
      return fail(added.error());
    }
    logger()->info("[agent-browser] embed: add_child OK");
    return Value();
  });
}

// Navigates an existing view and never creates, moves or shows one; that is left to embed. Without
// a view it logs a warning and still reports success.
Result<Value> open_agent_browser(shell::App& app, const std::string& url_arg, const std::optional<std::string>& tab) {
  auto url = check_url(url_arg);
  if (!url) return fail(url.error());
  const std::string label = label_for(tab);
  return on_main(app, [&app, &url_arg, url = *url, label]() -> Result<Value> {
    shell::ChildViews* views = app.child_views();
    if (views == nullptr || !views->exists(label)) {
      logger()->warn("[agent-browser] navigate: no embedded webview (url={})", redact_url(url_arg));
      return Value();
    }
    logger()->info("[agent-browser] navigate -> {}", redact_url(url_arg));
    if (auto loaded = views->load(label, url); !loaded) {
      logger()->error("[agent-browser] navigate failed: {}", loaded.error());
      return fail(loaded.error());
    }
    return Value();
  });
}

// Bounds for a tab that has no view are dropped and the call succeeds, so a resize that arrives
// after a close does no harm.
Result<Value> agent_browser_set_bounds(shell::App& app, Rect bounds, const std::optional<std::string>& tab) {
  const std::string label = label_for(tab);
  return on_main(app, [&app, bounds, label]() -> Result<Value> {
    if (shell::ChildViews* views = app.child_views(); views && views->exists(label))
      apply_bounds(*views, label, bounds);
    return Value();
  });
}

// Without a tab every agent view is chosen; an empty tab still means "0".
Result<Value> agent_browser_set_visible(shell::App& app, bool visible, const std::optional<std::string>& tab) {
  return on_main(app, [&app, visible, tab]() -> Result<Value> {
    shell::ChildViews* views = app.child_views();
    if (views == nullptr) return Value();
    const std::optional<std::string> only = tab ? std::optional(label_for(tab)) : std::nullopt;
    for (const std::string& label : views->labels()) {
      // A tab without a view matches no label, so the loop changes nothing and the call still
      // succeeds.
      if (is_agent_label(label) && (!only || label == *only)) (void)views->set_visible(label, visible);
    }
    return Value();
  });
}

// Shows one agent view and hides the other agent views in a single main-thread step. If the chosen
// tab has no view, all agent views end up hidden.
Result<Value> agent_browser_set_active(shell::App& app, const std::string& tab, Rect bounds) {
  const std::string active = label_for(tab);
  return on_main(app, [&app, active, bounds]() -> Result<Value> {
    shell::ChildViews* views = app.child_views();
    if (views == nullptr) return Value();
    for (const std::string& label : views->labels()) {
      if (!is_agent_label(label)) continue;
      if (label != active) {
        (void)views->set_visible(label, false);
      } else {
        // Bounds are set before the view is shown, so it doesn't appear at its old place first.
        apply_bounds(*views, label, bounds);
        (void)views->set_visible(label, true);
      }
    }
    return Value();
  });
}

// Closing a tab twice is fine, as the second call finds no view. A failed close is reported here,
// unlike in close_all_views.
Result<Value> close_agent_browser(shell::App& app, const std::optional<std::string>& tab) {
  const std::string label = label_for(tab);
  return on_main(app, [&app, label]() -> Result<Value> {
    shell::ChildViews* views = app.child_views();
    if (views == nullptr || !views->exists(label)) return Value();
    if (auto closed = views->close(label); !closed) return fail(closed.error());
    return Value();
  });
}

Result<Value> close_all_agent_browser(shell::App& app) {
  return on_main(app, [&app]() -> Result<Value> {
    close_all_views(app);
    return Value();
  });
}

// Both directions can be repeated: hiding a missing shield does nothing, and showing an existing
// one moves it rather than adding a second.
Result<Value> agent_browser_shield(shell::App& app, bool show, Rect bounds) {
  return on_main(app, [&app, show, bounds]() -> Result<Value> {
    shell::ChildViews* views = app.child_views();
    const std::string label(kShieldLabel);
    if (!show) {
      if (views && views->exists(label)) (void)views->close(label);
      return Value();
    }
    if (views && views->exists(label)) {
      apply_bounds(*views, label, bounds);
      (void)views->set_visible(label, true);
      views->unfocus_children();
      return Value();
    }
    if (views == nullptr || app.window("main") == nullptr) return fail("main window not found");
    // The built-in page takes the same path as other addresses; its data scheme passes without a
    // host.
    auto url = check_url(shield_page_url());
    if (!url) return fail(url.error());
    shell::ChildViewSpec spec = view_spec(label, *url, bounds, views->zoom());
    // Goes together with the transparent background in the page's own style, so that what lies
    // behind can show through while the page cancels the input events it listens for.
    spec.transparent = true;
    if (auto added = views->add(spec); !added) {
      logger()->error("[agent-browser] shield add_child failed: {}", added.error());
      return fail(added.error());
    }
    views->unfocus_children();
    logger()->info("[agent-browser] shield shown at ({},{}) {}x{}", format_number(bounds.x), format_number(bounds.y),
                   format_number(bounds.width), format_number(bounds.height));
    return Value();
  });
}

Result<Value> agent_browser_set_input_blocked(shell::App& app, bool blocked, const std::optional<std::string>& tab) {
  const std::string label = label_for(tab);
  return on_main(app, [&app, blocked, label]() -> Result<Value> {
    if (shell::ChildViews* views = app.child_views(); views && views->exists(label)) {
      // The script tests for the function before calling it, so a document that doesn't define it
      // raises no error. Failures of evaluate are ignored as well.
      const std::string flag = blocked ? "true" : "false";
      (void)views->evaluate(label, "window.__vask_setClickBlock && window.__vask_setClickBlock(" + flag + ");",
                            nullptr);
    }
    return Value();
  });
}

// Starts the script without asking for its value: the callback is null, and success means only
// that evaluate reported no error. agent_browser_read is the variant that delivers a result.
Result<Value> agent_browser_eval(shell::App& app, const std::string& js, const std::optional<std::string>& tab) {
  const std::string label = label_for(tab);
  return on_main(app, [&app, &js, label]() -> Result<Value> {
    shell::ChildViews* views = app.child_views();
    if (views == nullptr || !views->exists(label)) return fail("agent-browser webview not open");
    if (auto ran = views->evaluate(label, js, nullptr); !ran) return fail(ran.error());
    return Value();
  });
}

// Answers in two steps: the command itself returns an empty value once the script is handed over,
// and the text follows as a kResultEvent. The caller matches the two by reqId.
Result<Value> agent_browser_read(shell::App& app, EventSink emit, const std::string& req_id, const std::string& js,
                                 const std::optional<std::string>& tab) {
  const std::string label = label_for(tab);
  return on_main(app, [&app, emit, req_id, &js, label]() -> Result<Value> {
    shell::ChildViews* views = app.child_views();
    if (views == nullptr || !views->exists(label)) return fail("agent-browser webview not open");
    // emit and req_id are captured by value because the callback may run after this function has
    // returned. js is needed only during the evaluate call, so a reference is enough there.
    auto done = [emit, req_id](std::string text) {
      emit(std::string(kResultEvent), nlohmann::json{{"reqId", req_id}, {"result", std::move(text)}});
    };
    if (auto ran = views->evaluate(label, js, done); !ran) return fail(ran.error());
    return Value();
  });
}

ArgSpec str(const char* key) { return {key, ArgType::String}; }
ArgSpec opt_str(const char* key) { return {key, ArgType::String, true}; }
ArgSpec num(const char* key) { return {key, ArgType::Number}; }
ArgSpec boolean(const char* key) { return {key, ArgType::Boolean}; }

// Four numbers from argument `first` on: x, y, width, height.
Rect rect(const Args& a, std::size_t first) {
  return {a.number(first), a.number(first + 1), a.number(first + 2), a.number(first + 3)};
}

}  // namespace

// The handlers read arguments by their position in the list beside them, so adding or reordering
// an argument means changing the indexes too. For embed, url is 0, the four bounds are 1 to 4 and
// tab is 5.
std::vector<CommandDef> command_defs() {
  constexpr auto Task = RunsOn::Task;
  return {
      {"open_agent_browser",
       {str("url"), opt_str("tab")},
       Task,
       [](const Args& a, CommandContext& c) { return open_agent_browser(*c.app, a.str(0), a.opt_str(1)); }},
      {"agent_browser_embed",
       {str("url"), num("x"), num("y"), num("width"), num("height"), opt_str("tab")},
       Task,
       [](const Args& a, CommandContext& c) {
         return agent_browser_embed(*c.app, a.str(0), rect(a, 1), a.opt_str(5));
       }},
      {"agent_browser_set_bounds",
       {num("x"), num("y"), num("width"), num("height"), opt_str("tab")},
       Task,
       [](const Args& a, CommandContext& c) { return agent_browser_set_bounds(*c.app, rect(a, 0), a.opt_str(4)); }},
      {"agent_browser_set_visible",
       {boolean("visible"), opt_str("tab")},
       Task,
       [](const Args& a, CommandContext& c) { return agent_browser_set_visible(*c.app, a.boolean(0), a.opt_str(1)); }},
      {"agent_browser_set_active",
       {str("tab"), num("x"), num("y"), num("width"), num("height")},
       Task,
       [](const Args& a, CommandContext& c) { return agent_browser_set_active(*c.app, a.str(0), rect(a, 1)); }},
      {"agent_browser_shield",
       {boolean("show"), num("x"), num("y"), num("width"), num("height")},
       Task,
       [](const Args& a, CommandContext& c) { return agent_browser_shield(*c.app, a.boolean(0), rect(a, 1)); }},
      {"agent_browser_set_input_blocked",
       {boolean("blocked"), opt_str("tab")},
       Task,
       [](const Args& a, CommandContext& c) {
         return agent_browser_set_input_blocked(*c.app, a.boolean(0), a.opt_str(1));
       }},
      {"agent_browser_eval",
       {str("js"), opt_str("tab")},
       Task,
       [](const Args& a, CommandContext& c) { return agent_browser_eval(*c.app, a.str(0), a.opt_str(1)); }},
      {"agent_browser_read",
       {str("reqId"), str("js"), opt_str("tab")},
       Task,
       [](const Args& a, CommandContext& c) {
         return agent_browser_read(*c.app, c.emit, a.str(0), a.str(1), a.opt_str(2));
       }},
      {"report_agent_browser_result",
       {{"payload", ArgType::Any}},
       Task,
       [](const Args& a, CommandContext& c) -> Result<Value> {
         // Passes the payload on unchanged under the event name that agent_browser_read also uses,
         // so listeners receive both through one event. No view is looked up.
         c.emit(std::string(kResultEvent), a.any(0));
         return Value();
       }},
      {"close_agent_browser",
       {opt_str("tab")},
       Task,
       [](const Args& a, CommandContext& c) { return close_agent_browser(*c.app, a.opt_str(0)); }},
      {"close_all_agent_browser",
       {},
       Task,
       [](const Args&, CommandContext& c) { return close_all_agent_browser(*c.app); }},
  };
}

}  // namespace app_lib::commands::agent_browser
