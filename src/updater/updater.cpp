/*
 * Finds, downloads, verifies and installs a newer build of the program. check() fetches the
 * manifest into memory and picks this platform's entry; download() streams the artefact into a
 * file beside the target, verifies its signature, then runs it to ask its version; install()
 * renames it over the target. A VerifiedDownload carries the file between the last two and deletes
 * it if it is dropped on the way. fetch() serves both transfers. The signature check must come
 * before the version check, because the latter executes what was downloaded.
 */
#include "updater/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "bounded_json.h"
#include "config/app_config.h"
#include "updater/minisign.h"

extern char** environ;

namespace app_lib::updater {
namespace {

// The manifest is held in memory and may have 1 MiB; the artefact goes to disk and may have 1 GiB.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr std::uint64_t kMaxArtefactBytes = 1ull << 30;

bool is_https(std::string_view url) {
  if (url.size() < 8) return false;
  std::string scheme(url.substr(0, 8));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://";
}

std::string errno_text() { return std::strerror(errno); }

// Body bytes as they arrive; false stops the transfer.
using OnData = std::function<bool(const char* data, std::size_t size, CURL* curl)>;

struct Transfer {
  OnData on_data;
  bool stopped = false;
};

// Returning fewer bytes than offered makes libcurl abort the transfer; stopped records that
// on_data asked for it, not the network. The handle is null here, and the wrapper that fetch()
// installs puts the real one in.
std::size_t on_write(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->on_data(data, size * n, nullptr)) {
    t->stopped = true;
    return 0;
  }
  return size * n;
}

// One GET over https only: redirects must stay on https and the peer is
// always verified.
Status fetch(const Settings& settings, const std::string& url, const OnData& on_data, const char* what) {
  if (!is_https(url)) return fail(std::string(what) + " is not an https address: " + url);
  static std::once_flag once;
  // libcurl needs its global set-up before the first handle; call_once makes a second thread wait
  // until that is done.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  CURL* curl = curl_easy_init();
  if (curl == nullptr) return fail("the HTTP client could not start");
  char error[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  transfer.on_data = [&](const char* data, std::size_t size, CURL*) { return on_data(data, size, curl); };
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file.c_str());
  // A status of 400 or above fails the transfer, so an error page does not reach on_data as if it
  // were content.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that stalls for a minute is given up.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, ("vask-desktop/" + settings.current_version).c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  if (code != CURLE_OK) {
    if (transfer.stopped) return fail(std::string(what) + " could not be stored");
    return fail(std::string(what) + " could not be fetched: " + (error[0] ? error : curl_easy_strerror(code)));
  }
  // Catches what libcurl counts as success but brings no full body, such as 204.
  if (status != 200) return fail(std::string(what) + " could not be fetched: status " + std::to_string(status));
  return ok_status();
}

// Drops one leading "v", so "v1.2.0" and "1.2.0" compare as equal.
Result<config::SemVer> version_of(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  return config::parse_semver(text);
}

// download() reports this failure as an error, while check() turns it into "no update".
Status must_be_newer(const Settings& settings, const std::string& version) {
  auto offered = version_of(version);
  if (!offered) return fail("the update manifest's version is invalid: " + version);
  auto current = config::parse_semver(settings.current_version);
  if (!current) return fail("the running version is invalid: " + settings.current_version);
  // The manifest itself is unsigned, so an old signed artefact must not pass as an update.
  if (*offered <= *current) return fail("version " + version + " is not newer than " + settings.current_version);
  return ok_status();
}

// Runs the program with --version and answers what it printed. It must
// exit by itself within the time allowed; nothing it prints beyond a short
// line is read.
Result<std::string> reported_version(const std::filesystem::path& program, std::chrono::milliseconds allowed) {
  constexpr std::size_t kMaxOutput = 256;
  // mkostemp() made the file without an execute bit. Only the owner gets access for now; install()
  // sets the final mode.
  if (::chmod(program.c_str(), 0700) != 0) return fail("cannot make the update executable: " + errno_text());
  int out[2];
  // O_CLOEXEC keeps both ends out of other programs started meanwhile. The duplicate that the file
  // actions make as the child's standard output does not carry the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return fail("cannot start the update's program: " + errno_text());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string path = program.string(), flag = "--version";
  char* argv[] = {path.data(), flag.data(), nullptr};
  pid_t pid = 0;
  int spawned = 0;
  // Another thread's fork may briefly hold a copy of the file's write descriptor.
  for (int attempt = 0; attempt < 50; ++attempt) {
    spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    // posix_spawn() returns its error instead of setting errno. Fifty tries 20 ms apart wait about
    // one second in all.
    if (spawned != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return fail("cannot start the update's program: " + std::string(std::strerror(spawned)));
  }

  std::string text;
  bool timed_out = false;
  // One deadline covers all reads, so output that trickles in does not extend the time allowed.
  // The steady clock ignores changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + allowed;
  for (char buffer[kMaxOutput];;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll that timed out goes back to the deadline test above, which sets timed_out.
    if (ready <= 0) continue;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the end of the output. The parent closed its own write end above; otherwise this
    // read would never see the end.
    if (n <= 0) break;
    // Bytes past kMaxOutput are read but dropped, so a program that prints more does not block on
    // a full pipe.
    if (text.size() < kMaxOutput) text.append(buffer, std::min(static_cast<std::size_t>(n), kMaxOutput - text.size()));
  }
  ::close(out[0]);
  int status = 0;
  // The kill comes first so that the wait does not hang on a program past its time. The wait is
  // needed in both cases, or the child would stay a zombie.
  if (timed_out) ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return fail("the update's program did not answer --version in time");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("the update's program failed to report its version");
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// The downloaded program itself must be the version the manifest offers:
// the manifest is unsigned, the program is not.
Status must_be_offered_program(const Settings& settings, const std::string& offered,
                               const std::filesystem::path& program) {
  auto reported = reported_version(program, settings.version_timeout);
  if (!reported) return fail(reported.error());
  auto actual = version_of(*reported);
  if (!actual) return fail("the update's program reports no valid version: " + *reported);
  auto current = config::parse_semver(settings.current_version);
  if (!current) return fail("the running version is invalid: " + settings.current_version);
  // Stops a genuinely signed but older build listed under a higher number: with 1.4.0 running,
  // 1.5.0 offered and 1.3.0 reported, it fails here.
  if (*actual <= *current) {
    return fail("the update's program is version " + *reported + ", which is not newer than " +
                settings.current_version);
  }
  // Both sides go through version_of(), so a "v" on only one of them makes no difference.
  if (auto wanted = version_of(offered); !wanted || *actual != *wanted) {
    return fail("the update's program is version " + *reported + ", not the offered " + offered);
  }
  return ok_status();
}

// An install renames a file into the target's folder over the target.
Status must_be_replaceable(const std::filesystem::path& target) {
  const std::filesystem::path dir = target.parent_path();
  // The rename itself needs write permission only on the folder; asking for it on the file too
  // leaves a program marked read-only in place.
  if (access(target.c_str(), W_OK) != 0 || access(dir.c_str(), W_OK) != 0) {
    return fail("the program file " + target.string() + " is not writable, so it cannot be updated in place");
  }
  return ok_status();
}

}  // namespace

// An empty path means that no file is owned. A moved-from path has an unspecified value, so it is
// cleared by hand to keep two objects from deleting the same file.
VerifiedDownload::VerifiedDownload(VerifiedDownload&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

VerifiedDownload& VerifiedDownload::operator=(VerifiedDownload&& other) noexcept {
  // Without this test, assigning an object to itself would delete its own file. Otherwise the file
  // held so far is removed before the other's is taken over.
  if (this != &other) {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

VerifiedDownload::~VerifiedDownload() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

Result<std::optional<Update>> check(const Settings& settings) {
  std::string body;
  auto got = fetch(
      settings, settings.endpoint,
      [&](const char* data, std::size_t size, CURL*) {
        // Tested before appending, so body never grows past the limit; false makes fetch() fail.
        if (body.size() + size > kMaxManifestBytes) return false;
        body.append(data, size);
        return true;
      },
      "the update manifest");
  if (!got) return fail(got.error());

  const auto manifest = parse_bounded_json(body);
  if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string()) {
    return fail("the update manifest is not valid");
  }
  Update update;
  update.version = manifest["version"].get<std::string>();
  // must_be_newer() fails for an unreadable version as well as for an old one, so the version is
  // parsed here first; otherwise a broken manifest would pass for "no update".
  if (auto v = version_of(update.version); !v)
    return fail("the update manifest's version is invalid: " + update.version);
  if (!must_be_newer(settings, update.version)) return std::optional<Update>();

  const auto platforms = manifest.value("platforms", nlohmann::json::object());
  // value() throws on anything but an object, so platforms is tested first. A platform that is not
  // listed gives null and is refused just below.
  const auto entry = platforms.is_object() ? platforms.value(settings.platform, nlohmann::json()) : nlohmann::json();
  if (!entry.is_object() || !entry.value("url", nlohmann::json()).is_string() ||
      !entry.value("signature", nlohmann::json()).is_string()) {
    return fail("the update manifest has no download for " + settings.platform);
  }
  update.url = entry["url"].get<std::string>();
  update.signature = entry["signature"].get<std::string>();
  if (!is_https(update.url)) return fail("the update's download is not an https address: " + update.url);
  // Notes and date are optional: when missing or not strings they stay empty, and the update is
  // still offered.
  if (manifest.value("notes", nlohmann::json()).is_string()) update.body = manifest["notes"].get<std::string>();
  if (manifest.value("pub_date", nlohmann::json()).is_string()) update.date = manifest["pub_date"].get<std::string>();
  return std::optional<Update>(std::move(update));
}

Result<VerifiedDownload> download(const Settings& settings, const Update& update, const ProgressSink& progress) {
  // The update comes from the caller, so its version and address are checked here again, not taken
  // as checked by check().
  if (auto s = must_be_newer(settings, update.version); !s) return fail(s.error());
  auto key = parse_public_key(settings.pubkey);
  if (!key) return fail("the updater's public key is not valid: " + key.error());
  auto signature = parse_signature(update.signature);
  if (!signature) return fail("the update's signature is not valid: " + signature.error());
  if (!is_https(update.url)) return fail("the update's download is not an https address: " + update.url);
  // Asked before any byte is fetched, so a target that cannot be replaced fails at once and not
  // after the whole transfer.
  if (auto s = must_be_replaceable(settings.target); !s) return fail(s.error());

  // Next to the target, so the final rename stays on one file system.
  std::string pattern =
      (settings.target.parent_path() / ("." + settings.target.filename().string() + ".update-XXXXXX"));
  // mkostemp() writes the chosen name back into pattern. For the target /opt/app the file is
  // /opt/.app.update- and six characters.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create the update file next to " + settings.target.string() + ": " + errno_text());
  VerifiedDownload file{std::filesystem::path(pattern)};  // removes the file on every early return

  bool started = false;
  std::uint64_t received = 0;
  int write_errno = 0;
  // Reports the start once, at the first chunk, because the length is known only after the headers
  // have arrived. An unknown length stays -1 and is passed on as nullopt. The call with a null
  // handle after the transfer covers an empty body, which brings no chunk.
  auto start = [&](CURL* curl) {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    if (curl != nullptr) curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (progress.started) progress.started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  };
  auto got = fetch(
      settings, update.url,
      [&](const char* data, std::size_t size, CURL* curl) {
        start(curl);
        received += size;
        // Counted before writing, so the chunk that crosses the limit is not stored. write_errno
        // stays 0, and the message from fetch() is used.
        if (received > kMaxArtefactBytes) return false;
        // write() may take less than it was given: if 10000 of 16384 bytes go out, the next round
        // writes the other 6384.
        for (std::size_t done = 0; done < size;) {
          const ssize_t n = ::write(fd, data + done, size - done);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) {
            write_errno = errno;
            return false;
          }
          done += static_cast<std::size_t>(n);
        }
        if (progress.chunk) progress.chunk(size);
        return true;
      },
      "the update");
  // The contents must be on disk before install() renames the file, or a power loss could leave
  // the target's name on incomplete data. The descriptor is closed before the version check, since
  // Linux refuses to execute a file that is open for writing.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!got) {
    if (write_errno != 0) return fail("the update could not be stored: " + std::string(std::strerror(write_errno)));
    return fail(got.error());
  }
  if (!synced) return fail("the update could not be stored: " + errno_text());
  start(nullptr);
  // Marks the end of the transfer only; the checks below can still refuse the update.
  if (progress.finished) progress.finished();

  if (auto s = verify_file(*key, *signature, file.path()); !s) return fail(s.error());
  if (auto s = must_be_offered_program(settings, update.version, file.path()); !s) return fail(s.error());
  return file;
}

Status install(const Settings& settings, VerifiedDownload verified) {
  struct stat st {};
  mode_t mode = 0755;
  // Keeps the target's own permission bits and adds execute for everyone: 0640 becomes 0751. The
  // default 0755 stands when the target cannot be examined.
  if (::stat(settings.target.c_str(), &st) == 0) mode = (st.st_mode & 07777) | 0111;
  if (::chmod(verified.path().c_str(), mode) != 0) return fail("cannot make the update executable: " + errno_text());
  // The rename swaps the file in one step, so the target's name leads to either the old program or
  // the new one, and a running process keeps the old file. On failure verified still owns the
  // download and deletes it.
  if (::rename(verified.path().c_str(), settings.target.c_str()) != 0) {
    return fail("cannot replace the program file " + settings.target.string() + ": " + errno_text());
  }
  verified.path_.clear();  // it is the program now
  // The rename is durable only once the folder is written.
  if (const int dir = ::open(settings.target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok_status();
}

Status download_and_install(const Settings& settings, const Update& update, const ProgressSink& progress) {
  auto file = download(settings, update, progress);
  if (!file) return fail(file.error());
  // install() takes the download by value, so ownership moves in and the file is cleaned up there
  // if it fails.
  return install(settings, std::move(*file));
}

std::filesystem::path running_executable() {
  std::error_code ec;
  // With the error_code overload a link that cannot be read gives an empty path and not an
  // exception.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace app_lib::updater
