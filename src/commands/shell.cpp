#include "commands/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <thread>

#include "commands/utf8.h"
#include "commands/utf8_carry.h"

extern char** environ;

namespace app_lib::commands::shell {
namespace {

constexpr std::size_t kStreamReadSize = 4096;
constexpr std::size_t kCollectReadSize = 65536;

std::string os_error(int error) { return std::error_code(error, std::generic_category()).message(); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Both ends close-on-exec, so a child started by another thread at the same
// moment cannot inherit them and hold our pipes open. Both also sit above the
// standard descriptors: were the host started with one of those closed, a pipe
// end could land on 1 or 2, and the child's dup2 onto it would then keep the
// close-on-exec flag.
int make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  Fd ends[2] = {Fd(fds[0]), Fd(fds[1])};
  for (Fd& end : ends) {
    if (end.get() > 2) continue;
    const int moved = fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return errno;
    end = Fd(moved);
  }
  read_end = std::move(ends[0]);
  write_end = std::move(ends[1]);
  return 0;
}

struct Child {
  pid_t pid = -1;
  Fd out;  // read ends of the child's standard output and error
  Fd err;
};

enum class Stdin { kEndOfFile, kInherit };

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Answers the child or the system's error text.
Result<Child> spawn(const std::string& command, const std::vector<std::string>& args,
                    const std::optional<std::string>& cwd, Stdin stdin_mode) {
  // A NUL would silently cut the text short and run something else.
  bool nul = has_nul(command) || (cwd && has_nul(*cwd));
  for (const auto& arg : args) nul = nul || has_nul(arg);
  if (nul) return fail("nul byte found in provided data");

  Child child;
  Fd out_write, err_write;
  if (int e = make_pipe(child.out, out_write); e != 0) return fail(os_error(e));
  if (int e = make_pipe(child.err, err_write); e != 0) return fail(os_error(e));

  SpawnSetup setup;
  if (stdin_mode == Stdin::kEndOfFile) {
    // /dev/null rather than a closed descriptor: a read sees end of input, and
    // the child's first open cannot become its standard input.
    posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(setup.actions(), out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(setup.actions(), err_write.get(), STDERR_FILENO);
  if (cwd) posix_spawn_file_actions_addchdir_np(setup.actions(), cwd->c_str());
  // Whatever a library opened without close-on-exec stays with the host too.
  posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1);

  // The child starts with no blocked signals and SIGPIPE at its default, even
  // if a thread of ours blocks or ignores them.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(setup.attr(), &none);
  posix_spawnattr_setsigdefault(setup.attr(), &defaults);
  posix_spawnattr_setflags(setup.attr(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(command.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  if (int e = posix_spawnp(&child.pid, command.c_str(), setup.actions(), setup.attr(), argv.data(), environ); e != 0) {
    return fail(os_error(e));
  }
  return child;
}

// Reads both pipes until each reaches its end, one read per pass of at most
// read_size(pipe) bytes into `buffer`. When both are ready, the one not read
// last time goes first, so a busy pipe cannot starve the other.
template <class ReadSize, class OnBytes, class OnEnd>
void pump(Child& child, char* buffer, ReadSize&& read_size, OnBytes&& on_bytes, OnEnd&& on_end) {
  Fd* pipes[2] = {&child.out, &child.err};
  int first = 0;
  while (pipes[0]->open() || pipes[1]->open()) {
    pollfd polled[2];
    for (int i = 0; i < 2; ++i) polled[i] = {pipes[i]->get(), POLLIN, 0};  // poll skips a negative fd
    if (poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      for (int i = 0; i < 2; ++i) {
        if (!pipes[i]->open()) continue;
        pipes[i]->reset();
        on_end(i);
      }
      break;
    }
    for (int k = 0; k < 2; ++k) {
      const int i = (first + k) % 2;
      if (!pipes[i]->open() || polled[i].revents == 0) continue;
      const ssize_t got = read(pipes[i]->get(), buffer, read_size(i));
      if (got > 0) {
        on_bytes(i, std::string_view(buffer, static_cast<std::size_t>(got)));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        pipes[i]->reset();
        on_end(i);
      }
      first = 1 - i;
      break;
    }
  }
}

// The exit code, or -1 for a child ended by a signal or a failed wait.
std::int32_t reap(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void read_stream(Child child, EventSink emit) {
  static constexpr const char* kEvents[2] = {"shell:stdout", "shell:stderr"};
  // The page's failure to take an event must not end the run early.
  const auto send = [&](const char* event, nlohmann::json payload) {
    try {
      emit(event, std::move(payload));
    } catch (...) {
    }
  };
  Utf8Carry carry[2];
  char buffer[kStreamReadSize];
  pump(
      // Held-back bytes count against the read, so that an event of valid
      // text never exceeds the chunk size.
      child, buffer, [&](int i) { return kStreamReadSize - carry[i].held(); },
      [&](int i, std::string_view bytes) {
        std::string text;
        text.reserve(bytes.size() + 3);
        carry[i].decode(bytes, text);
        if (!text.empty()) send(kEvents[i], std::move(text));
      },
      [&](int i) {
        std::string text;
        carry[i].finish(text);
        if (!text.empty()) send(kEvents[i], std::move(text));
      });
  send("shell:exit", reap(child.pid));
}

}  // namespace

void to_json(nlohmann::json& j, const CommandOutput& output) {
  j = {{"stdout", output.stdout_text}, {"stderr", output.stderr_text}, {"exit_code", output.exit_code}};
}

void to_json(nlohmann::ordered_json& j, const CommandOutput& output) {
  j = nlohmann::ordered_json::object();
  j["stdout"] = output.stdout_text;
  j["stderr"] = output.stderr_text;
  j["exit_code"] = output.exit_code;
}

Result<CommandOutput> run_command(const std::string& command, const std::vector<std::string>& args,
                                  const std::optional<std::string>& cwd) {
  auto child = spawn(command, args, cwd, Stdin::kEndOfFile);
  if (!child) return fail("Failed to execute " + command + ": " + child.error());

  std::string collected[2];
  auto buffer = std::make_unique<char[]>(kCollectReadSize);
  pump(
      *child, buffer.get(), [](int) { return kCollectReadSize; },
      [&](int i, std::string_view bytes) { collected[i].append(bytes); }, [](int) {});
  CommandOutput output;
  output.exit_code = reap(child->pid);
  output.stdout_text = utf8::to_text_lossy(collected[0]);
  output.stderr_text = utf8::to_text_lossy(collected[1]);
  return output;
}

Result<std::uint32_t> run_command_stream(const std::string& command, const std::vector<std::string>& args,
                                         const std::optional<std::string>& cwd, EventSink emit) {
  auto child = spawn(command, args, cwd, Stdin::kInherit);
  if (!child) return fail("Failed to spawn " + command + ": " + child.error());
  const pid_t pid = child->pid;
  try {
    std::thread(read_stream, std::move(*child), std::move(emit)).detach();
  } catch (const std::system_error& e) {
    // Without a reader nobody would drain or reap the child.
    kill(pid, SIGKILL);
    child->out.reset();
    child->err.reset();
    reap(pid);
    return fail("Failed to spawn " + command + ": " + e.code().message());
  }
  return static_cast<std::uint32_t>(pid);
}

}  // namespace app_lib::commands::shell
