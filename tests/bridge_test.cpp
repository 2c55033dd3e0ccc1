/*
 * Drives a Bridge with the message texts a page would send and checks the exact answer texts,
 * along with side effects on a fake app, the event hub and a temporary directory. send wraps a
 * command in JSON with the current secret, send_text hands it to the bridge, and the dispatcher
 * runs tasks inline, so the answer is back before the helper returns. A secret is issued with a
 * document's script and takes effect once that document is committed, so both calls must precede
 * the first message. The last test checks the nesting scanner and the bounded parser on their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "acl.h"
#include "bounded_json.h"
#include "bridge.h"
#include "commands/command_table.h"
#include "fake_shell.h"
#include "services/service_ops.h"

namespace {

namespace fs = std::filesystem;
using app_lib::Bridge;
using app_lib::Result;
using nlohmann::json;

const std::vector<std::string> kOwnOrigins{"vask-app://app"};

// The message text the page's bridge object sends.
std::string message_text(const std::string& nonce, const std::string& key, const json& args) {
  return json{{"nonce", nonce}, {"cmd", key}, {"args", args}, {"bytes", false}}.dump();
}

// nested(3) gives "[[[]]]": valid JSON exactly depth levels deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// bridge_ is optional because it can only be built once SetUp has filled state_. It is declared
// last, so it is destroyed before the objects it was given.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/vask-bridge-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Set before make_service_ops receives state_, so the store operations start out with the
    // test's own directory.
    state_.store_dir = dir_;
    // The generator yields secret-1, secret-2 and so on, counted in nonces_, which lets secret()
    // work out the newest one without asking the bridge.
    bridge_.emplace(app_lib::acl::Authority::compiled(), dispatcher_, app_lib::services::make_service_ops(state_),
                    events_, kOwnOrigins, [this] { return "secret-" + std::to_string(++nonces_); });
    (void)bridge_->script_for_next_document();
    // Until this call the issued secret is not accepted, and each message would be refused by the
    // ACL.
    bridge_->document_committed();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The answer's JSON text, or "error: " and the message.
  std::string send_text(std::string text, std::string key = "") {
    // key travels beside the text. It is what the error message names when the text cannot be read
    // as a bridge message.
    app_lib::shell::BridgeMessage m;
    m.text = std::move(text);
    m.key = std::move(key);
    m.window_label = m.webview_label = "main";
    m.page_uri = "vask-app://app/index.html";
    std::vector<std::string> answers;
    // The callback captures a local vector by reference, which relies on the answer arriving
    // before this function returns.
    bridge_->handle(app_, std::move(m),
                    [&](Result<std::string> r) { answers.push_back(r ? *r : "error: " + r.error()); });
    // Also catches a second answer, which the test of escaping exceptions depends on.
    EXPECT_EQ(answers.size(), 1u) << "every message gets exactly one answer";
    return answers.empty() ? "" : answers.front();
  }
  std::string send(const std::string& key, const json& args) {
    return send_text(message_text(secret(), key, args), key);
  }
  // Returns the newest secret issued. Between script_for_next_document and document_committed that
  // is not yet the accepted one.
  std::string secret() const { return "secret-" + std::to_string(nonces_); }

  fs::path dir_;
  app_lib::testing::FakeApp app_;
  app_lib::EventHub events_;
  // Tasks run at once, so each answer is there when handle returns.
  app_lib::Dispatcher dispatcher_{app_lib::commands::command_table(), [](std::function<void()> t) { t(); }};
  app_lib::services::ServiceState state_;
  int nonces_ = 0;
  std::optional<Bridge> bridge_;
};

// Each row must produce its error without running the operation. Afterwards the same commands are
// sent in good form to show that the bridge still works.
TEST_F(BridgeTest, HostileArgumentsAnswerTheirErrorAndTheHostGoesOn) {
  const std::string long_nesting = nested(30000);
  // Rows with text go out unchanged and with no separate key. The row made of bare brackets
  // carries no secret yet gets the nesting error, so depth is checked before the secret is. Rows
  // that call secret() while the table is built stay valid because this test never issues another
  // one.
  struct Case {
    const char* key;
    std::string text;  // the message as sent; empty: built from `key` and `args`
    json args;
    std::string answer;
  } cases[] = {
      {"plugin:event|listen",
       "",
       {{"event", "e"}, {"handler", "str"}},
       "error: invalid args `handler` for command `listen`: invalid type: string \"str\", expected u64"},
      {"plugin:event|unlisten",
       "",
       {{"event", "e"}, {"eventId", "str"}},
       "error: invalid args `eventId` for command `unlisten`: invalid type: string \"str\", expected u64"},
      {"plugin:notification|notify",
       "",
       {{"title", 5}},
       "error: invalid args `title` for command `notify`: invalid type: integer `5`, expected a string"},
      {"plugin:notification|notify",
       "",
       {{"body", nullptr}},
       "error: invalid args `title` for command `notify`: command notify missing required key title"},
      {"plugin:dialog|message",
       "",
       {{"title", 5}},
       "error: invalid args `title` for command `message`: invalid type: integer `5`, expected a string"},
      {"plugin:dialog|open",
       "",
       {{"options", {{"directory", "yes"}}}},
       "error: invalid args `directory` for command `open`: invalid type: string \"yes\", expected a boolean"},
      {"plugin:process|exit",
       "",
       {{"code", "x"}},
       "error: invalid args `code` for command `exit`: invalid type: string \"x\", expected i32"},
      {"plugin:process|exit",
       "",
       {{"code", 1.5}},
       "error: invalid args `code` for command `exit`: invalid type: floating point `1.5`, expected i32"},
      // NUL bytes: in the key, and in text that reaches a C interface.
      {"get_home_dir",
       message_text(secret(), std::string("get_home_dir\0x", 14), json::object()),
       {},
       "error: nul byte found in provided data"},
      {"read_local_file",
       "",
       {{"path", std::string("/etc/hostname\0.png", 18)}},
       "error: invalid args `path` for command `read_local_file`: nul byte found in provided data"},
      {"write_local_file",
       "",
       {{"path", (dir_ / std::string("cut.txt\0.bak", 12)).string()}, {"content", "x"}},
       "error: invalid args `path` for command `write_local_file`: nul byte found in provided data"},
      {"credential_set",
       "",
       {{"account", std::string("acme.test\0evil", 14)}, {"secret", "s"}},
       "error: invalid args `account` for command `credential_set`: nul byte found in provided data"},
      {"credential_set",
       "",
       {{"account", "acme.test"}, {"secret", std::string("tok\0en", 6)}},
       "error: invalid args `secret` for command `credential_set`: nul byte found in provided data"},
      {"run_command",
       "",
       {{"command", "echo"}, {"args", {std::string("a\0b", 3)}}},
       "error: invalid args `args` for command `run_command`: nul byte found in provided data"},
      // Nesting beyond the limit is refused before anything is built from it.
      {"plugin:store|set",
       R"({"nonce":")" + secret() + R"(","cmd":"plugin:store|set","args":{"value":)" + long_nesting + "}}",
       {},
       "error: arguments nested too deeply"},
      {"get_home_dir", nested(app_lib::kMaxJsonDepth + 1), {}, "error: arguments nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.args.dump().substr(0, 80));
    EXPECT_EQ(c.text.empty() ? send(c.key, c.args) : send_text(c.text), c.answer);
  }
  // -1 is the value while no exit has run; the refused calls passed "x" and 1.5 as their codes.
  EXPECT_EQ(app_.exit_code, -1) << "the exit operation must not have run";
  // A C interface would cut "cut.txt\0.bak" at the NUL, so a file of this name would mean that the
  // shortened path had been used.
  EXPECT_FALSE(fs::exists(dir_ / "cut.txt"));
  // The host still answers, and the well-formed forms of the same calls work.
  EXPECT_EQ(send("plugin:event|listen", {{"event", "e"}, {"handler", 7}}), "7");
  EXPECT_TRUE(events_.has_listener("e"));
  EXPECT_EQ(send("plugin:event|unlisten", {{"event", "e"}, {"eventId", 7}}), "null");
  EXPECT_FALSE(events_.has_listener("e"));
  // Here the fields sit inside options, whereas the refused calls had them at the top level. A
  // null body is accepted as long as there is a title.
  EXPECT_EQ(send("plugin:notification|notify", {{"options", {{"title", "t"}, {"body", nullptr}}}}), "null");
  EXPECT_EQ(send("plugin:dialog|open", {{"options", {{"directory", true}}}}), "null");
  EXPECT_EQ(send("plugin:process|exit", {{"code", 3}}), "null");
  EXPECT_EQ(app_.exit_code, 3);
  // Text passed on with its length may hold a NUL.
  const std::string with_nul("a\0b", 3);
  // A NUL is refused in path but allowed in content. Reading the file back must give all three
  // bytes, not just the "a" before the NUL.
  EXPECT_EQ(send("write_local_file", {{"path", (dir_ / "nul.txt").string()}, {"content", with_nul}}), "null");
  std::ifstream written(dir_ / "nul.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), with_nul);
  // Nesting up to the limit is accepted.
  std::string deep = "1";
  // The message and its arguments are two levels of the limit.
  for (std::size_t i = 1; i <= app_lib::kMaxJsonDepth - 2; ++i) deep = "[" + deep + "]";
  EXPECT_EQ(send_text(R"({"nonce":")" + secret() +
                      R"(","cmd":"plugin:store|set","args":{"path":"s.json","key":"k","value":)" + deep + "}}"),
            "null");
}

TEST_F(BridgeTest, PluginOperationsDecodeLikeCommands) {
  // The last "key" in the message is the name of the absent argument. The command is named by the
  // part after the bar, "get" and not "plugin:store|get".
  EXPECT_EQ(send("plugin:store|get", {{"path", "s.json"}}),
            "error: invalid args `key` for command `get`: command get missing required key key");
  EXPECT_EQ(send("plugin:store|set", {{"path", "s.json"}, {"key", "k"}, {"value", {{"a", 1}}}}), "null");
  // The stored value comes back as compact JSON text, just as dump() would write it.
  EXPECT_EQ(send("plugin:store|get", {{"path", "s.json"}, {"key", "k"}}), R"({"a":1})");
  EXPECT_EQ(send("plugin:store|get", {{"path", std::string("s\0.json", 7)}, {"key", "k"}}),
            "error: invalid args `path` for command `get`: nul byte found in provided data");
  // Strings are not converted to numbers, so "800" is refused even though it spells one.
  EXPECT_EQ(send("plugin:window|set_size", {{"width", "800"}, {"height", 600}}),
            "error: invalid args `width` for command `set_size`: invalid type: string \"800\", expected f64");
  EXPECT_EQ(send("plugin:shell|open", {{"path", 1}}),
            "error: invalid args `path` for command `open`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(send("plugin:event|emit", {{"event", true}}),
            "error: invalid args `event` for command `emit`: invalid type: boolean `true`, expected a string");
}

// Follows two secrets through a page change. secret-1 works until the commit and secret-2 only
// from then on, so at each moment just one of them is accepted. Every call passes a different exit
// code from the one before, so exit_code tells which call ran last.
TEST_F(BridgeTest, MessagesWithoutTheDocumentsSecretRunNothing) {
  const std::string first = secret();
  EXPECT_EQ(send("plugin:process|exit", {{"code", 1}}), "null");
  // The next document's script carries a new secret; the page on screen keeps
  // its own until the new document replaces it.
  (void)bridge_->script_for_next_document();
  // secret() now returns secret-2, whose document is not committed yet.
  EXPECT_EQ(send_text(message_text(secret(), "plugin:process|exit", {{"code", 2}})),
            "error: Command plugin:process|exit not allowed by ACL");
  EXPECT_EQ(send_text(message_text(first, "plugin:process|exit", {{"code", 4}})), "null");
  EXPECT_EQ(app_.exit_code, 4);
  // The switch happens here: secret-2 becomes valid and secret-1 stops working in the same step.
  bridge_->document_committed();
  EXPECT_EQ(send_text(message_text(secret(), "plugin:process|exit", {{"code", 2}})), "null");
  EXPECT_EQ(app_.exit_code, 2);
  EXPECT_EQ(send_text(message_text(first, "plugin:process|exit", {{"code", 3}})),
            "error: Command plugin:process|exit not allowed by ACL");
  // Anything but the bridge object's text only names its key.
  EXPECT_EQ(send_text("", "get_home_dir"), "error: Command get_home_dir not allowed by ACL");
  // The NUL check on the key comes before the ACL refusal, so this answer differs from the one
  // above.
  EXPECT_EQ(send_text("", std::string("get_home_dir\0x", 14)), "error: nul byte found in provided data");
  // No key was given either, so the message has an empty name between its two spaces.
  EXPECT_EQ(send_text("not json"), "error: Command  not allowed by ACL");
  // Still 2, so the refused call with code 3 did not run.
  EXPECT_EQ(app_.exit_code, 2);
}

// Covers a throw before the reply and a throw after it. The first must turn into an error answer;
// the second must add nothing to the answer already given.
TEST_F(BridgeTest, AnExceptionThatEscapesAnOperationBecomesItsAnswer) {
  app_lib::ServiceOps ops;
  ops["plugin:app|version"] = [](const json&, app_lib::OpContext&, app_lib::OpReply) -> void {
    throw std::runtime_error("boom");
  };
  ops["plugin:app|name"] = [](const json& args, app_lib::OpContext&, app_lib::OpReply reply) {
    reply(json("answered"));
    (void)args.at("missing");  // throws after the answer went out
  };
  // emplace destroys the bridge from SetUp and builds one with the two operations above. The new
  // bridge knows no secret, so script and commit are needed again; nonces_ counts on, making this
  // one secret-2.
  bridge_.emplace(app_lib::acl::Authority::compiled(), dispatcher_, std::move(ops), events_, kOwnOrigins,
                  [this] { return "secret-" + std::to_string(++nonces_); });
  (void)bridge_->script_for_next_document();
  bridge_->document_committed();
  EXPECT_EQ(send("plugin:app|version", {}), "error: the host could not handle the call: boom");
  // The quotes belong to the answer, which is JSON text. The single-answer check in send_text
  // proves that the later exception sent no second one.
  EXPECT_EQ(send("plugin:app|name", {}), "\"answered\"");
}

// limit is the deepest level still allowed: "[[1]]" is two deep and passes with 2, "[[[1]]]" does
// not. In the row with the escaped backslash, a scanner that took the closing quote as escaped
// would read the remaining brackets as string content and miss the third level.
TEST(BoundedJson, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool too_deep;
  } cases[] = {
      {"[[1]]", 2, false},
      {"[[[1]]]", 2, true},
      {R"({"a":{"b":[]}})", 3, false},
      {R"({"a":{"b":[{}]}})", 3, true},
      {R"(["[[[[", "\"[[[["])", 1, false},    // brackets and escaped quotes inside strings
      {R"(["\\", [[1]]])", 2, true},          // an escaped backslash ends before the quote
      {"[][][][]", 1, false},                 // siblings do not add up
      {std::string(500000, '['), 128, true},  // unterminated
  };
  for (const auto& c : cases) {
    // Only the first 40 characters are printed, since one row is 500000 brackets long.
    EXPECT_EQ(app_lib::nested_deeper_than(c.text, c.limit), c.too_deep) << c.text.substr(0, 40);
  }
  // These brackets are balanced and valid JSON, so depth alone causes the refusal. The next line
  // is a syntax error; both come back as a discarded value instead of an exception.
  EXPECT_TRUE(app_lib::parse_bounded_json(nested(500000)).is_discarded());
  EXPECT_TRUE(app_lib::parse_bounded_json("{").is_discarded());
  EXPECT_EQ(app_lib::parse_bounded_json(R"({"a":[1,2]})"), json::parse(R"({"a":[1,2]})"));
}

}  // namespace
