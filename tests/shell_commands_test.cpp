#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "commands/shell.h"
#include "commands/utf8.h"
#include "commands/utf8_carry.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app_lib::commands::Utf8Carry;
using app_lib::commands::shell::run_command;
using app_lib::commands::shell::run_command_stream;
using Clock = std::chrono::steady_clock;

constexpr const char* kShell = "/bin/zsh";
const std::string kReplacement = "\xEF\xBF\xBD";
const std::string kEuro = "\xE2\x82\xAC";
const std::string kSmile = "\xF0\x9F\x98\x80";

struct Event {
  std::string name;
  nlohmann::json payload;
};

// Collects the events of streamed runs. Shared with the reader threads, which
// may outlive a failing test, so it lives behind a shared_ptr.
struct Recorder {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<Event> events;
  std::function<void(const Event&)> on_event;  // runs before the event is recorded; may block or throw

  std::size_t count(const std::string& name) {
    std::lock_guard lock(mu);
    return std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.name == name; });
  }

  // Waits until `exits` runs have ended and answers every event so far.
  std::vector<Event> wait_for_exits(std::size_t exits = 1, std::chrono::seconds timeout = 30s) {
    std::unique_lock lock(mu);
    changed.wait_for(lock, timeout, [&] {
      return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                    [](const Event& e) { return e.name == "shell:exit"; })) >= exits;
    });
    return events;
  }
};

app_lib::EventSink sink_of(const std::shared_ptr<Recorder>& recorder) {
  return [recorder](const std::string& name, nlohmann::json payload) {
    Event event{name, std::move(payload)};
    if (recorder->on_event) recorder->on_event(event);
    std::lock_guard lock(recorder->mu);
    recorder->events.push_back(std::move(event));
    recorder->changed.notify_all();
  };
}

std::string joined(const std::vector<Event>& events, const std::string& name) {
  std::string text;
  for (const auto& e : events) {
    if (e.name == name) text += e.payload.get<std::string>();
  }
  return text;
}

// Streams `line` through the terminal's shell and answers the events up to its exit.
std::vector<Event> stream(const std::string& line) {
  auto recorder = std::make_shared<Recorder>();
  auto pid = run_command_stream(kShell, {"-c", line}, std::nullopt, sink_of(recorder));
  EXPECT_TRUE(pid) << pid.error();
  return pid ? recorder->wait_for_exits() : std::vector<Event>{};
}

// Exactly one exit, and nothing after it.
void expect_one_exit_last(const std::vector<Event>& events, int code) {
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "shell:exit");
  EXPECT_EQ(events.back().payload, code);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Event& e) { return e.name == "shell:exit"; }), 1);
}

class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("vask-shell-test-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
    path_ = fs::canonical(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

  fs::path write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return path_ / name;
  }

 private:
  fs::path path_;
};

TEST(ShellRunCommand, AnswersOutputAndExitCode) {
  struct Case {
    const char* line;
    std::string out, err;
    int code;
  };
  const Case cases[] = {
      {"exit 3", "", "", 3},
      {"print -n out; print -n err >&2", "out", "err", 0},
      {"kill -KILL $$", "", "", -1},
      {"kill -TERM $$", "", "", -1},
      {"cat; print eof $?", "eof 0\n", "", 0},  // standard input is at its end at once
      {"printf 'a\\xffb'", "a" + kReplacement + "b", "", 0},
      {"printf 'cut \\xe2\\x82' >&2", "", "cut " + kReplacement, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto output = run_command(kShell, {"-c", c.line}, std::nullopt);
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->stdout_text, c.out);
    EXPECT_EQ(output->stderr_text, c.err);
    EXPECT_EQ(output->exit_code, c.code);
  }
}

TEST(ShellRunCommand, PassesArgumentsUnchangedAndStartsInTheFolder) {
  auto printed = run_command("printf", {"%s|", "a b", "$HOME", "*", "", "'q'"}, std::nullopt);
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(printed->stdout_text, "a b|$HOME|*||'q'|");

  TempDir dir;
  auto in_folder = run_command("pwd", {}, dir.path().string());
  ASSERT_TRUE(in_folder) << in_folder.error();
  EXPECT_EQ(in_folder->stdout_text, dir.path().string() + "\n");
  auto in_own_folder = run_command("pwd", {}, std::nullopt);
  ASSERT_TRUE(in_own_folder) << in_own_folder.error();
  EXPECT_EQ(in_own_folder->stdout_text, fs::current_path().string() + "\n");

  setenv("VASK_SHELL_TEST_VAR", "inherited", 1);
  auto env = run_command(kShell, {"-c", "print -n $VASK_SHELL_TEST_VAR"}, std::nullopt);
  unsetenv("VASK_SHELL_TEST_VAR");
  EXPECT_EQ(env->stdout_text, "inherited");
}

// Both pipes fill past their capacity: a reader that drained one pipe to its
// end before the other would wait forever.
TEST(ShellRunCommand, CollectsBothPipesCompletely) {
  auto output = run_command(
      kShell, {"-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 500000 /dev/zero | tr '\\0' o"}, std::nullopt);
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->stderr_text, std::string(300000, 'e'));
  EXPECT_EQ(output->stdout_text, std::string(500000, 'o'));
  EXPECT_EQ(output->exit_code, 0);
}

TEST(ShellStartFailure, AnswersTheMessageAndEmitsNothing) {
  TempDir dir;
  const std::string not_executable = dir.write("plain.txt", "text").string();
  struct Case {
    bool streamed;
    std::string command;
    std::vector<std::string> args;
    std::optional<std::string> cwd;
    std::string message;
  };
  const Case cases[] = {
      {false,
       "vask-no-such-program",
       {},
       std::nullopt,
       "Failed to execute vask-no-such-program: No such file or directory"},
      {true,
       "vask-no-such-program",
       {},
       std::nullopt,
       "Failed to spawn vask-no-such-program: No such file or directory"},
      {false, "ls", {}, "/vask/no/such/folder", "Failed to execute ls: No such file or directory"},
      {true, "ls", {}, "/vask/no/such/folder", "Failed to spawn ls: No such file or directory"},
      {false, not_executable, {}, std::nullopt, "Failed to execute " + not_executable + ": Permission denied"},
      {false, "", {}, std::nullopt, "Failed to execute : No such file or directory"},
      // A NUL would cut the argument short and run something else.
      {false,
       "printf",
       {std::string("a\0b", 3)},
       std::nullopt,
       "Failed to execute printf: nul byte found in provided data"},
  };
  auto recorder = std::make_shared<Recorder>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.streamed) {
      auto pid = run_command_stream(c.command, c.args, c.cwd, sink_of(recorder));
      ASSERT_FALSE(pid);
      EXPECT_EQ(pid.error(), c.message);
    } else {
      auto output = run_command(c.command, c.args, c.cwd);
      ASSERT_FALSE(output);
      EXPECT_EQ(output.error(), c.message);
    }
  }
  std::this_thread::sleep_for(100ms);
  std::lock_guard lock(recorder->mu);
  EXPECT_TRUE(recorder->events.empty());
}

TEST(ShellStream, EndsWithOneExitAfterItsOutput) {
  struct Case {
    const char* line;
    std::string out, err;
    int code;
  };
  const Case cases[] = {
      {"print out", "out\n", "", 0},
      {"print -n err >&2; exit 3", "", "err", 3},
      {"print -n before; kill -KILL $$", "before", "", -1},
      {"exit 0", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto events = stream(c.line);
    expect_one_exit_last(events, c.code);
    EXPECT_EQ(joined(events, "shell:stdout"), c.out);
    EXPECT_EQ(joined(events, "shell:stderr"), c.err);
  }
}

TEST(ShellStream, AnswersThePidAtOnceAndExitWaitsForTheChild) {
  auto recorder = std::make_shared<Recorder>();
  const auto start = Clock::now();
  // The child closes both pipes first, so only the wait for it holds the exit back.
  auto pid = run_command_stream(kShell, {"-c", "exec >&- 2>&-; sleep 0.5; exit 5"}, std::nullopt, sink_of(recorder));
  ASSERT_TRUE(pid) << pid.error();
  EXPECT_LT(Clock::now() - start, 300ms);
  EXPECT_GT(*pid, 0u);
  EXPECT_EQ(kill(static_cast<pid_t>(*pid), 0), 0);

  const auto events = recorder->wait_for_exits();
  EXPECT_GE(Clock::now() - start, 450ms);
  ASSERT_EQ(events.size(), 1u);
  expect_one_exit_last(events, 5);
}

// Output far beyond one read arrives in several events of at most 4,096 bytes
// that join to exactly what the program wrote, characters cut by a read
// boundary included.
TEST(ShellStream, OutputArrivesInBoundedChunksJoinedExactly) {
  TempDir dir;
  std::string mixed;
  while (mixed.size() < 60000) mixed += "line " + kEuro + " gr\xC3\xBC\xC3\x9F " + kSmile + "\n";
  const std::pair<const char*, std::string> cases[] = {
      {"character across the first seam", std::string(4095, 'a') + kEuro + std::string(4094, 'b') + kSmile + "z"},
      {"mixed widths", mixed},
      {"ASCII", std::string(20000, 'x')},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    const auto file = dir.write("out.txt", content);
    const auto events = stream("cat " + file.string());
    expect_one_exit_last(events, 0);
    std::size_t chunks = 0;
    for (const auto& e : events) {
      if (e.name != "shell:stdout") continue;
      ++chunks;
      const auto& text = e.payload.get_ref<const std::string&>();
      EXPECT_LE(text.size(), 4096u);
      EXPECT_EQ(text.find(kReplacement), std::string::npos);
    }
    EXPECT_GE(chunks, (content.size() + 4095) / 4096);
    EXPECT_EQ(joined(events, "shell:stdout"), content);
  }
}

TEST(ShellStream, CutCharacterAtTheEndBecomesOneReplacement) {
  const auto events = stream("printf 'ok \\xf0\\x9f\\x98'");
  expect_one_exit_last(events, 0);
  EXPECT_EQ(joined(events, "shell:stdout"), "ok " + kReplacement);
}

// The page sees both runs on the same event names; each run still ends with
// an exit of its own.
TEST(ShellStream, OverlappingRunsInterleaveAndEachEnds) {
  auto recorder = std::make_shared<Recorder>();
  auto a = run_command_stream(kShell, {"-c", "for i in 1 2 3 4 5; do print a$i; sleep 0.05; done; exit 3"},
                              std::nullopt, sink_of(recorder));
  auto b = run_command_stream(kShell, {"-c", "for i in 1 2 3 4 5; do print b$i; sleep 0.05; done; exit 4"},
                              std::nullopt, sink_of(recorder));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  const auto events = recorder->wait_for_exits(2);

  std::vector<int> codes;
  std::string order;  // the run of each output event, in arrival order
  for (const auto& e : events) {
    if (e.name == "shell:exit") codes.push_back(e.payload.get<int>());
    if (e.name == "shell:stdout") order += e.payload.get<std::string>()[0];
  }
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{3, 4}));
  const std::string all = joined(events, "shell:stdout");
  for (const char* line : {"a1\n", "a5\n", "b1\n", "b5\n"}) EXPECT_NE(all.find(line), std::string::npos) << line;
  EXPECT_LT(order.find('b'), order.rfind('a')) << order;
  EXPECT_LT(order.find('a'), order.rfind('b')) << order;
}

// Both pipes always have data: neither may wait for the other to finish. The
// page is made the slow side (each event takes a moment), so both pipes stay
// full and the order of events is the reader's choice, not the scheduler's.
// The page holds its first event until each writer has put 32 KiB in its pipe:
// two writers started side by side can start far apart on a busy machine, and
// the first could be drained before the second began.
TEST(ShellStream, ABusyPipeDoesNotStarveTheOther) {
  const TempDir dir;
  const fs::path marks[2] = {dir.path() / "out-filled", dir.path() / "err-filled"};
  auto filled = std::make_shared<std::atomic<bool>>(false);
  auto recorder = std::make_shared<Recorder>();
  recorder->on_event = [marks, filled, held = false](const Event&) mutable {
    if (!held) {
      held = true;
      const auto both = [&] { return fs::exists(marks[0]) && fs::exists(marks[1]); };
      const auto deadline = Clock::now() + 30s;
      while (!both() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
      *filled = both();
    }
    std::this_thread::sleep_for(200us);
  };
  const std::string writers = "w() { yes $1 | { head -c 32768; : > $2; head -c 1967232; }; }; (w out '" +
                              marks[0].string() + "') & (w err '" + marks[1].string() + "' >&2) & wait";
  auto pid = run_command_stream(kShell, {"-c", writers}, std::nullopt, sink_of(recorder));
  ASSERT_TRUE(pid) << pid.error();
  const auto events = recorder->wait_for_exits(1, 60s);
  EXPECT_TRUE(filled->load()) << "a writer never filled its first 32 KiB";
  expect_one_exit_last(events, 0);
  EXPECT_EQ(joined(events, "shell:stdout").size(), 2000000u);
  EXPECT_EQ(joined(events, "shell:stderr").size(), 2000000u);
  std::size_t first[2] = {events.size(), events.size()}, last[2] = {0, 0};
  for (std::size_t i = 0; i < events.size(); ++i) {
    const int k = events[i].name == "shell:stdout" ? 0 : events[i].name == "shell:stderr" ? 1 : -1;
    if (k < 0) continue;
    first[k] = std::min(first[k], i);
    last[k] = i;
  }
  const std::size_t from = std::max(first[0], first[1]), to = std::min(last[0], last[1]);
  ASSERT_LT(from, to) << "the writers never overlapped";
  std::size_t out = 0, err = 0;
  for (std::size_t i = from; i <= to; ++i) {
    out += events[i].name == "shell:stdout";
    err += events[i].name == "shell:stderr";
  }
  // A starved pipe would show (almost) none of its events while the other runs.
  EXPECT_GT(err, (out + err) / 4) << out << " stdout, " << err << " stderr";
  EXPECT_GT(out, (out + err) / 4) << out << " stdout, " << err << " stderr";
}

// The reader does not read again until the page has taken the last event, so
// a program with unbounded output is held back instead of filling memory.
TEST(ShellStream, ReaderWaitsForEachEmitToReturn) {
  auto recorder = std::make_shared<Recorder>();
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  auto attempts = std::make_shared<std::atomic<int>>(0);
  recorder->on_event = [open, attempts](const Event&) {
    ++*attempts;
    open.wait();
  };
  auto pid = run_command_stream("head", {"-c", "10000000", "/dev/zero"}, std::nullopt, sink_of(recorder));
  ASSERT_TRUE(pid) << pid.error();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(attempts->load(), 1);
  EXPECT_EQ(kill(static_cast<pid_t>(*pid), 0), 0);  // blocked on the full pipe, not finished

  gate->set_value();
  const auto events = recorder->wait_for_exits();
  expect_one_exit_last(events, 0);
  EXPECT_EQ(joined(events, "shell:stdout").size(), 10000000u);
}

TEST(ShellStream, FailingEmitsDoNotEndTheRun) {
  auto recorder = std::make_shared<Recorder>();
  auto refused = std::make_shared<std::atomic<int>>(0);
  recorder->on_event = [refused](const Event& e) {
    if (e.name != "shell:exit") {
      ++*refused;
      throw std::runtime_error("page gone");
    }
  };
  auto pid = run_command_stream(kShell, {"-c", "print one; sleep 0.05; print two >&2; exit 7"}, std::nullopt,
                                sink_of(recorder));
  ASSERT_TRUE(pid) << pid.error();
  const auto events = recorder->wait_for_exits();
  expect_one_exit_last(events, 7);
  EXPECT_EQ(refused->load(), 2);
}

// A child must not inherit the host's end of another run's pipes, or that run
// would not see its end of output until this child exits.
TEST(ShellStream, ChildrenDoNotInheritTheHostsPipes) {
  auto recorder = std::make_shared<Recorder>();
  auto pid = run_command_stream("sleep", {"1"}, std::nullopt, sink_of(recorder));
  ASSERT_TRUE(pid) << pid.error();
  const std::string proc = "/proc/" + std::to_string(*pid) + "/fd/";
  const std::string out_pipe = fs::read_symlink(proc + "1").string();
  const std::string err_pipe = fs::read_symlink(proc + "2").string();
  ASSERT_TRUE(out_pipe.starts_with("pipe:")) << out_pipe;

  auto listing = run_command("ls", {"-l", "/proc/self/fd"}, std::nullopt);
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->stdout_text.find(out_pipe), std::string::npos) << listing->stdout_text;
  EXPECT_EQ(listing->stdout_text.find(err_pipe), std::string::npos) << listing->stdout_text;
  expect_one_exit_last(recorder->wait_for_exits(), 0);
}

// Whatever the host holds open, close-on-exec or not, stays out of children.
TEST(ShellStream, ChildrenGetOnlyTheStandardDescriptors) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // without close-on-exec, as a library might
  ASSERT_GE(leaked, 3);
  auto recorder = std::make_shared<Recorder>();
  auto pid = run_command_stream("sleep", {"2"}, std::nullopt, sink_of(recorder));
  ASSERT_TRUE(pid) << pid.error();
  // The child's loader holds a library open for a moment; an inherited
  // descriptor would stay for good.
  std::vector<std::string> fds;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  do {
    fds.clear();
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(*pid) + "/fd")) {
      fds.push_back(e.path().filename().string());
    }
    std::sort(fds.begin(), fds.end());
  } while (fds.size() != 3 && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  ::close(leaked);
  expect_one_exit_last(recorder->wait_for_exits(), 0);
}

TEST(ShellUtf8Carry, PiecesDecodeLikeTheWholeWhereverTheyAreCut) {
  const std::string inputs[] = {
      "a" + kEuro + kSmile + "\xC3\xBC" + "z",
      "\xFF"
      "a",  // a byte that starts nothing
      "\xE2\x82"
      "A",                              // a sequence broken by ASCII
      "\xED\xA0\x80",                   // a surrogate
      "\xC0\xAF",                       // an overlong form
      "\xF4\x90\x80\x80",               // past U+10FFFF
      kSmile + "\xF0\x9F\x98",          // cut at the very end
      "\xF0\x9F" + kEuro + "\x80\x80",  // a lead inside an unfinished sequence
  };
  for (const auto& input : inputs) {
    const std::string whole = app_lib::commands::utf8::to_text_lossy(input);
    for (std::size_t i = 0; i <= input.size(); ++i) {
      for (std::size_t j = i; j <= input.size(); ++j) {
        Utf8Carry carry;
        std::string text;
        carry.decode(std::string_view(input).substr(0, i), text);
        EXPECT_LE(carry.held(), 3u);
        carry.decode(std::string_view(input).substr(i, j - i), text);
        carry.decode(std::string_view(input).substr(j), text);
        carry.finish(text);
        EXPECT_EQ(text, whole) << "cut at " << i << " and " << j << " of " << nlohmann::json(whole).dump();
      }
    }
  }
}

TEST(ShellUtf8Carry, HoldsBackOnlyAnUnfinishedCharacter) {
  struct Case {
    std::string first;
    std::string text;  // decoded from `first` alone
    std::size_t held;
  };
  const Case cases[] = {
      {"ab\xE2", "ab", 1},
      {"ab\xE2\x82", "ab", 2},
      {"\xF0\x9F\x98", "", 3},
      {"ab" + kEuro, "ab" + kEuro, 0},
      {"ab\xE2"
       "A",
       "ab" + kReplacement + "A", 0},
      {"ab\xFF", "ab" + kReplacement, 0},
      {"ab\xE0\x80", "ab" + kReplacement + kReplacement, 0},  // cannot start a valid character
  };
  for (const auto& c : cases) {
    Utf8Carry carry;
    std::string text;
    carry.decode(c.first, text);
    EXPECT_EQ(text, c.text) << nlohmann::json(c.text).dump();
    EXPECT_EQ(carry.held(), c.held);
  }
}

}  // namespace
