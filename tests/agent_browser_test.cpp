/*
 * Tests the agent browser commands at two levels. The first tests call pure helpers directly:
 * address checks, log redaction, number text, placement, script building, labels and the shield
 * page. The later ones run whole commands through call(), against a FakeApp whose own thread plays
 * the main thread and a FakeViews that records which child views exist and which are hidden. The
 * command body runs on the test's thread and reaches the views through work posted to that loop,
 * so the tests also read the views by posting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "commands/agent_browser.h"
#include "shell/shell.h"

namespace {

namespace ab = app_lib::commands::agent_browser;
using app_lib::Result;
using app_lib::Status;

// Each row pairs an address with the exact error text, or nullptr if it must pass. The scheme is
// compared without regard to case, and of the about: addresses listed only about:blank passes.
// "localhost:8080" fails on its scheme, since the text before the colon reads as one, whereas
// "example.com" has no colon and so counts as relative. Port 99999 is beyond the 65535 limit.
TEST(AgentBrowserUrl, AcceptsOnlyWebDataAndBlankAddresses) {
  struct Case {
    const char* url;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", nullptr},
      {"http://127.0.0.1:8080/", nullptr},
      {"HTTP://Example.com", nullptr},
      {"http://[::1]:9/x", nullptr},
      {"about:blank", nullptr},
      {"data:text/html,<p>hi</p>", nullptr},
      {"example.com", "invalid url: relative URL without a base"},
      {"/relative/path", "invalid url: relative URL without a base"},
      {"", "invalid url: relative URL without a base"},
      {"file:///etc/passwd", "invalid url: scheme not allowed"},
      {"javascript:alert(1)", "invalid url: scheme not allowed"},
      {"blob:http://x/1", "invalid url: scheme not allowed"},
      {"about:config", "invalid url: scheme not allowed"},
      {"localhost:8080", "invalid url: scheme not allowed"},
      {"http://", "invalid url: empty host"},
      {"https://exa mple.com/", "invalid url: invalid domain character"},
      {"http://host:99999/", "invalid url: invalid port number"},
      {"http://host:8a/", "invalid url: invalid port number"},
  };
  for (const Case& c : cases) {
    auto r = ab::check_url(c.url);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << c.url << ": " << (r.ok() ? "" : r.error());
    } else {
      // ASSERT rather than EXPECT: a wrongly accepted address has no error to read on the next
      // line.
      ASSERT_FALSE(r.ok()) << c.url;
      EXPECT_EQ(r.error(), c.error) << c.url;
    }
  }
  // Surrounding spaces and inner line breaks are dropped as a URL parser does.
  EXPECT_EQ(*ab::check_url("  https://a.test/p\n/q "), "https://a.test/p/q");
}

// The guard judges addresses a view navigates to, so it also lets through about:srcdoc, the
// address of an iframe's inline document. The program's own vask: pages are refused to these
// views.
TEST(AgentBrowserUrl, NavigationGuardMatchesTheAcceptedSet) {
  for (const char* uri : {"https://a.test/", "http://a.test/", "data:text/plain,x", "about:blank", "about:srcdoc"}) {
    EXPECT_TRUE(ab::navigation_allowed(uri)) << uri;
  }
  for (const char* uri : {"file:///home/u/.ssh/id_rsa", "javascript:1", "vask://localhost/index.html", "blob:x",
                          "about:config", "", "ftp://a.test/"}) {
    EXPECT_FALSE(ab::navigation_allowed(uri)) << uri;
  }
}

// The "?" and "#" stay, each followed by an ellipsis, so a log still shows that something was
// there. User and password vanish with their "@", but only ahead of the host: in "/p/mail@x" the
// "@" belongs to the path and is kept.
TEST(AgentBrowserLog, RedactsQueryFragmentAndCredentials) {
  EXPECT_EQ(ab::redact_url("https://a.test/reset?token=s3cret#x"), "https://a.test/reset?…#…");
  EXPECT_EQ(ab::redact_url("https://a.test/cb#code=abc"), "https://a.test/cb#…");
  EXPECT_EQ(ab::redact_url("https://user:pw@a.test/p"), "https://a.test/p");
  EXPECT_EQ(ab::redact_url("https://a.test/p/mail@x"), "https://a.test/p/mail@x");
  EXPECT_EQ(ab::redact_url("about:blank"), "about:blank");
}

// No exponent even for 1e21, and no padding or binary rounding noise: 0.1 stays "0.1", 100 has no
// decimal point.
TEST(AgentBrowserLog, NumbersInShortestPlainForm) {
  const std::pair<double, const char*> cases[] = {{100, "100"},
                                                  {10.5, "10.5"},
                                                  {0, "0"},
                                                  {-5, "-5"},
                                                  {0.1, "0.1"},
                                                  {1e21, "1000000000000000000000"},
                                                  {123456.789, "123456.789"}};
  for (auto [value, text] : cases) EXPECT_EQ(ab::format_number(value), text);
}

// The order matters: a height of 0.5 at zoom 1.5 is first raised to 1, then scaled to 1.5. Scaling
// first would give 0.75, then 1. Positions have no floor and may be negative.
TEST(AgentBrowserPlacement, SizeFloorThenZoom) {
  auto r = ab::placed({10.5, -3, 0, -5}, 1);
  EXPECT_EQ(r.x, 10.5);
  EXPECT_EQ(r.y, -3);
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(r.height, 1);
  r = ab::placed({10, 20, 300, 0.5}, 1.5);
  EXPECT_EQ(r.x, 15);
  EXPECT_EQ(r.y, 30);
  EXPECT_EQ(r.width, 450);
  EXPECT_EQ(r.height, 1.5);
  // Comparisons with NaN are false, so the floor has to be written so that a failed comparison
  // still yields 1.
  EXPECT_EQ(ab::placed({0, 0, std::nan(""), 2}, 1).width, 1);
}

// The address holds a quote, a backslash, a line break and a closing script tag, which would break
// out of a naively quoted string. Parsing the literal back as JSON must return the same bytes.
TEST(AgentBrowserNavigation, ScriptCarriesTheAddressAsOneStringLiteral) {
  const std::string url = "https://a.test/?q=\"x\"\\\n</script>";
  const std::string script = ab::navigation_script(url);
  const std::string prefix = "window.location.href = ";
  // rfind with start 0 can match only at the front, so this is a prefix test. It and the next
  // check make the substr arithmetic valid: the prefix and one final semicolon are cut off.
  ASSERT_EQ(script.rfind(prefix, 0), 0u);
  ASSERT_EQ(script.back(), ';');
  const std::string literal = script.substr(prefix.size(), script.size() - prefix.size() - 1);
  EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), url);
}

// A missing tab and an empty one both mean tab 0. An agent label is recognised by the prefix
// including its last hyphen, so "agent-browser" alone doesn't count, nor does the shield's own
// label.
TEST(AgentBrowserLabels, TabIdsAndAgentViews) {
  EXPECT_EQ(ab::label_for(std::nullopt), "agent-browser-0");
  EXPECT_EQ(ab::label_for(std::string()), "agent-browser-0");
  EXPECT_EQ(ab::label_for(std::string("3")), "agent-browser-3");
  EXPECT_TRUE(ab::is_agent_label("agent-browser-"));
  EXPECT_TRUE(ab::is_agent_label("agent-browser-x"));
  EXPECT_FALSE(ab::is_agent_label("ab-input-shield"));
  EXPECT_FALSE(ab::is_agent_label("main"));
  EXPECT_FALSE(ab::is_agent_label("agent-browser"));
}

TEST(AgentBrowserShield, PageIsOneWholeDataDocument) {
  const std::string_view url = ab::shield_page_url();
  ASSERT_TRUE(url.starts_with("data:text/html,"));
  // A raw "#" would end the document at the fragment; "%" must start an escape.
  EXPECT_EQ(url.find('#'), std::string_view::npos);
  for (auto pos = url.find('%'); pos != std::string_view::npos; pos = url.find('%', pos + 1)) {
    // Keeps the two index reads below inside the view when an escape is cut short at the end.
    ASSERT_LT(pos + 2, url.size());
    EXPECT_TRUE(std::isxdigit(url[pos + 1]) && std::isxdigit(url[pos + 2])) << url.substr(pos, 3);
  }
  for (const char* type : {"click", "mousedown", "mouseup", "dblclick", "wheel", "keydown", "keyup", "keypress",
                           "contextmenu", "touchstart", "touchmove"}) {
    // The quotes are part of the search: without them "click" would be found inside "dblclick" and
    // a missing handler would go unnoticed.
    EXPECT_NE(url.find(std::string("'") + type + "'"), std::string_view::npos) << type;
  }
  EXPECT_TRUE(url.ends_with("</html>"));
  EXPECT_TRUE(ab::check_url(url).ok());
}

// A shell whose "main thread" is one thread of the test, so that command
// bodies run as they do in the program: off that thread, hopping onto it.
class FakeViews final : public app_lib::shell::ChildViews {
 public:
  // Returns a copy, so a command can close views while it walks the labels.
  std::vector<std::string> labels() const override { return order; }
  bool exists(std::string_view label) const override {
    return std::find(order.begin(), order.end(), label) != order.end();
  }
  Status add(const app_lib::shell::ChildViewSpec& spec) override {
    if (exists(spec.label)) return app_lib::fail("label taken");
    // Give a racing embed every chance to count before this one lands.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    order.push_back(spec.label);
    return app_lib::ok_status();
  }
  Status set_position(std::string_view, double, double) override { return app_lib::ok_status(); }
  Status set_size(std::string_view, double, double) override { return app_lib::ok_status(); }
  Status set_visible(std::string_view label, bool v) override {
    // Records the request without checking that the view exists, and close() leaves the entry in
    // place. A label missing from the map was never shown or hidden explicitly.
    hidden[std::string(label)] = !v;
    return app_lib::ok_status();
  }
  Status close(std::string_view label) override {
    std::erase(order, std::string(label));
    return app_lib::ok_status();
  }
  Status load(std::string_view, const std::string&) override { return app_lib::ok_status(); }
  Status evaluate(std::string_view, const std::string&, std::function<void(std::string)>) override {
    return app_lib::ok_status();
  }
  void unfocus_children() override {}
  double zoom() const override { return 1; }

  std::vector<std::string> order;
  std::map<std::string, bool> hidden;
};

class FakeWindow final : public app_lib::shell::Window {
 public:
  const std::string& label() const override { return label_; }
  Status show() override { return app_lib::ok_status(); }
  Status hide() override { return app_lib::ok_status(); }
  Status unminimize() override { return app_lib::ok_status(); }
  Status set_focus() override { return app_lib::ok_status(); }
  Status set_size(app_lib::shell::Size) override { return app_lib::ok_status(); }
  Status set_min_size(app_lib::shell::Size) override { return app_lib::ok_status(); }
  Status center() override { return app_lib::ok_status(); }
  app_lib::shell::Size inner_size() const override { return {}; }
  app_lib::shell::Size outer_size() const override { return {}; }
  app_lib::shell::Position outer_position() const override { return {}; }
  double scale_factor() const override { return 1; }
  std::string title() const override { return ""; }
  bool is_visible() const override { return true; }
  bool is_focused() const override { return true; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_resizable() const override { return true; }

 private:
  std::string label_ = "main";
};

class FakeApp final : public app_lib::shell::App {
 public:
  Status set_menu_bar(const app_lib::shell::MenuBar&) override { return app_lib::ok_status(); }
  void remove_menu_bar() override {}
  void add_menu_handler(app_lib::shell::MenuHandler) override {}
  Status create_tray(const app_lib::shell::TraySpec&) override { return app_lib::ok_status(); }
  Status run_main_script(const std::string&) override { return app_lib::ok_status(); }
  Status set_main_zoom(double) override { return app_lib::ok_status(); }
  // The loop runs from construction, not from run(), so commands can post as soon as the object
  // exists.
  FakeApp() : loop_([this] { run_loop(); }) {}
  ~FakeApp() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    ready_.notify_all();
    // Joins while the queue and views are still alive. Work already queued is run first, because
    // the loop leaves only once the queue is empty.
    loop_.join();
  }
  int run(int, char**) override { return 0; }
  // Only "main" exists; other labels give null.
  app_lib::shell::Window* window(std::string_view label) override { return label == "main" ? &window_ : nullptr; }
  void post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    ready_.notify_one();
  }
  void quit(int) override {}
  // False on the test's own threads, so command bodies called from them take the path that hops to
  // the loop.
  bool on_main_thread() const override { return std::this_thread::get_id() == loop_.get_id(); }
  void emit_to_main(const std::string&, const std::string&) override {}
  Status open_with_system(const std::string&) override { return app_lib::ok_status(); }
  Status notify(const std::string&, const std::string&) override { return app_lib::ok_status(); }
  void read_clipboard_text(std::function<void(Result<std::string>)>) override {}
  Status write_clipboard_text(const std::string&) override { return app_lib::ok_status(); }
  nlohmann::json run_dialog(const app_lib::shell::DialogRequest&) override { return nullptr; }
  app_lib::shell::ChildViews* child_views() override { return &views; }

  FakeViews views;  // touched only on the loop thread while commands run

 private:
  void run_loop() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        // The predicate also covers work posted before the loop began waiting, and spurious
        // wake-ups.
        ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs with the mutex released, so the work may itself call post() without deadlock. Items
      // run one at a time in posting order.
      work();
    }
  }

  FakeWindow window_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  // Declared last because members are built in declaration order: the thread starts using the
  // mutex, queue and stop flag at once, so they must already exist.
  std::thread loop_;
};

// Finds the command by name, decodes the JSON arguments by its definition and runs the body on the
// calling thread. A decoding failure comes back as an ordinary error, and whatever the command
// emits through the context is dropped.
Result<app_lib::CommandValue> call(FakeApp& app, const std::string& name, nlohmann::json args) {
  for (const auto& def : ab::command_defs()) {
    if (def.name != name) continue;
    auto decoded = app_lib::decode_args(def, {std::move(args), false});
    if (!decoded) return app_lib::fail(decoded.error());
    app_lib::CommandContext context{&app, [](const std::string&, nlohmann::json) {}};
    return def.body(*decoded, context);
  }
  return app_lib::fail("no such command " + name);
}

// Twelve threads each embed a different tab, so no call can succeed by reusing a view. Counting
// the views and adding one must act as a single step: if two callers could both count five before
// either added, seven views would result. Exactly six must succeed and the other six must report
// the limit.
TEST(AgentBrowserCommands, OverlappingEmbedsNeverPassTheTabLimit) {
  FakeApp app;
  std::atomic<int> added{0}, refused{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 12; ++i) {
    callers.emplace_back([&, i] {
      auto r =
          call(app, "agent_browser_embed",
               {{"url", "about:blank"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}, {"tab", std::to_string(i)}});
      if (r) {
        ++added;
      } else {
        EXPECT_EQ(r.error(), "tab limit reached (6)");
        ++refused;
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(added, 6);
  EXPECT_EQ(refused, 6);
  // The shield is not an agent view: it still fits, and close_all takes it too.
  ASSERT_TRUE(call(app, "agent_browser_shield", {{"show", true}, {"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}}));
  ASSERT_TRUE(call(app, "close_all_agent_browser", nlohmann::json::object()));
  std::promise<std::size_t> left;
  // Reads the list on the loop thread, as the views belong to it, and after the work queued by the
  // close has run.
  app.post([&] { left.set_value(app.views.order.size()); });
  EXPECT_EQ(left.get_future().get(), 0u);
}

// Follows one set of views through three calls. Hiding with no tab hides 0, 1 and 2; showing tab
// "" brings back only 0; activating tab 2 then shows 2 and hides 0, with 1 still hidden.
TEST(AgentBrowserCommands, VisibilityChoosesViewsByTab) {
  FakeApp app;
  for (const char* tab : {"0", "1", "2"}) {
    ASSERT_TRUE(call(app, "agent_browser_embed",
                     {{"url", "about:blank"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"tab", tab}}));
  }
  ASSERT_TRUE(call(app, "agent_browser_shield", {{"show", true}, {"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}}));
  // Fetches a copy of the map through the loop, so the checks below can index it freely without
  // touching the shared one.
  auto hidden = [&] {
    std::promise<std::map<std::string, bool>> p;
    app.post([&] { p.set_value(app.views.hidden); });
    return p.get_future().get();
  };
  ASSERT_TRUE(call(app, "agent_browser_set_visible", {{"visible", false}}));
  auto h = hidden();
  EXPECT_TRUE(h["agent-browser-0"] && h["agent-browser-1"] && h["agent-browser-2"]);
  // The shield must not be hidden along with the agent views. It may be absent from the map or
  // recorded as shown; either passes.
  EXPECT_FALSE(h.count("ab-input-shield") && h["ab-input-shield"]);
  ASSERT_TRUE(call(app, "agent_browser_set_visible", {{"visible", true}, {"tab", ""}}));
  h = hidden();
  EXPECT_FALSE(h["agent-browser-0"]);
  EXPECT_TRUE(h["agent-browser-1"]);
  ASSERT_TRUE(call(app, "agent_browser_set_active", {{"tab", "2"}, {"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}));
  h = hidden();
  EXPECT_TRUE(h["agent-browser-0"] && h["agent-browser-1"]);
  EXPECT_FALSE(h["agent-browser-2"]);
  // Tab 9 was never embedded, so the read has to end in an error instead of waiting for a page's
  // answer.
  EXPECT_EQ(call(app, "agent_browser_read", {{"reqId", "r"}, {"js", "1"}, {"tab", "9"}}).error(),
            "agent-browser webview not open");
}

}  // namespace
