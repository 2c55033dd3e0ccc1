// The updater against a download host of its own: a loopback HTTPS (and
// plain HTTP) server with a CA made for the run, and a minisign key pair made
// for the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "updater/minisign.h"
#include "updater/updater.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that node starts
// with the environment of the test process.
extern char** environ;

namespace fs = std::filesystem;
using namespace app_lib::updater;

namespace {

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, which then fails the caller's comparison instead of throwing.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the folders first and replaces earlier content. The temporary stream closes at the end
// of the statement, so the text is written out before the server or the updater opens the file.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Takes an explicit length because raw keys, hashes and signatures can contain zero bytes.
std::string bytes(const unsigned char* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Constructing one makes a fresh Ed25519 pair and a random eight-byte key id. The id is
// independent of the key, which lets a test claim one pair's id while signing with another.
struct KeyPair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::string key_id;

  KeyPair() {
    crypto_sign_keypair(pk, sk);
    key_id.resize(8);
    randombytes_buf(key_id.data(), key_id.size());
  }

  std::string public_key_file() const {
    // The encoded part is the two-letter algorithm tag, the 8-byte key id and the 32-byte public
    // key, 42 bytes in all, under a comment line.
    return "untrusted comment: minisign public key\n" + base64_encode("Ed" + key_id + bytes(pk, sizeof pk)) + "\n";
  }
};

std::string sign(const unsigned char* sk, const std::string& message) {
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
  return bytes(sig, sizeof sig);
}

// How a test signature departs from an honest one.
struct SignOptions {
  // Chooses between minisign's two forms: true signs a BLAKE2b hash of the content under the tag
  // "ED", false signs the content itself under "Ed".
  bool prehashed = true;
  std::string signed_content;    // sign these bytes instead of the artefact when set
  std::string key_id_override;   // claim this key id
  std::string comment_override;  // replace the trusted comment after signing
};

// A signature file as minisign writes it, Base64-encoded as the manifest carries it.
std::string signature_for(const KeyPair& key, const std::string& artefact, const SignOptions& o = {}) {
  // An empty string means "not overridden" for each text option, so a signature over empty content
  // cannot be requested this way.
  const std::string content = o.signed_content.empty() ? artefact : o.signed_content;
  std::string message = content;
  if (o.prehashed) {
    // The largest output size gives the 64-byte unkeyed hash that the prehashed form signs.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                       nullptr, 0);
    message = bytes(hash, sizeof hash);
  }
  const std::string sig = sign(key.sk, message);
  std::string comment = "timestamp:1700000000\tfile:vask-desktop";
  // The second signature covers the first one followed by the trusted comment. It is made before
  // the override below, so a replaced comment breaks this signature while the one over the
  // artefact still verifies.
  const std::string global = sign(key.sk, sig + comment);
  if (!o.comment_override.empty()) comment = o.comment_override;
  const std::string id = o.key_id_override.empty() ? key.key_id : o.key_id_override;
  // The first encoded line holds 2 bytes of tag, 8 of key id and 64 of signature, 74 in all. The
  // second holds the signature that covers the trusted comment.
  const std::string file = "untrusted comment: signature from minisign secret key\n" +
                           base64_encode((o.prehashed ? "ED" : "Ed") + id + sig) + "\ntrusted comment: " + comment +
                           "\n" + base64_encode(global) + "\n";
  return base64_encode(file);
}

// A stand-in for a build of the program: answers --version with `version`,
// carrying `padding` so the download is more than one chunk.
std::string stand_in_program(const std::string& version_line, const std::string& padding = "") {
  // The version line runs only when the first argument is --version. A line such as "exit 3" ends
  // the script before "exit 0" is reached. The padding sits behind a # after the exit, so the
  // shell does not run it, yet it still counts towards the signed bytes.
  return "#!/bin/sh\n[ \"$1\" = --version ] && " + version_line + "\nexit 0\n# " + padding + "\n";
}

std::string printing(const std::string& version) { return "echo " + version; }

// Returns the status from std::system, which is zero when the command succeeded. The command goes
// through the shell unquoted, which works because the folder name made below has no spaces.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The download host: serves files under its root over https and http, and
// answers /redirect?to=<address> with a 302 there.
constexpr const char* kServerScript = R"JS(
const https = require('https'), http = require('http'), fs = require('fs'), path = require('path')
const [root, key, cert] = process.argv.slice(2)
function handle(req, res) {
  const u = new URL(req.url, 'https://host')
  if (u.pathname === '/redirect') { res.writeHead(302, { Location: u.searchParams.get('to') }); return res.end() }
  fs.readFile(path.join(root, path.normalize(u.pathname)), (err, data) => {
    if (err) { res.writeHead(404); return res.end() }
    res.writeHead(200, { 'Content-Length': data.length }); res.end(data)
  })
}
const s = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, handle)
const h = http.createServer(handle)
s.listen(0, '127.0.0.1', () => h.listen(0, '127.0.0.1', () => console.log(s.address().port + ' ' + h.address().port)))
)JS";

// The certificates, the server process and the key pair are made once and shared by the suite.
// Each test gets its own web folder and install folder, both named after the test, so that one
// test's files cannot satisfy another's checks.
class UpdaterTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // sodium_init returns 1 when the library was already initialised, so zero or more is success
    // and only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vask-updater-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const std::string d = dir_.string();
    write_file(dir_ / "ext.cnf",
               "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Makes the run's own certificate authority. The -nodes option leaves the key unencrypted, so
    // openssl does not stop to ask for a passphrase.
    ASSERT_EQ(run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
                  "/CN=vask-test-ca -keyout " +
                  d + "/ca.key -out " + d + "/ca.pem"),
              0);
    ASSERT_EQ(run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -keyout " +
                  d + "/server.key -out " + d + "/server.csr"),
              0);
    // Signs the server's request with that authority. The updater can then verify the server
    // through ca.pem alone, without a change to the system's trust store.
    ASSERT_EQ(run("openssl x509 -req -days 1 -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                  "/ca.key -CAcreateserial -extfile " + d + "/ext.cnf -out " + d + "/server.pem"),
              0);
    write_file(dir_ / "server.js", kServerScript);
    fs::create_directories(dir_ / "www");

    // This pipe carries the server's standard output back here; the two port numbers arrive
    // through it.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = (dir_ / "server.js").string(), root = (dir_ / "www").string(),
                      key = (dir_ / "server.key").string(), cert = (dir_ / "server.pem").string();
    // posix_spawnp wants mutable char pointers and a closing null. The named strings above keep
    // the characters alive during the call.
    std::vector<char*> argv{const_cast<char*>("node"),       const_cast<char*>(script.c_str()),
                            const_cast<char*>(root.c_str()), const_cast<char*>(key.c_str()),
                            const_cast<char*>(cert.c_str()), nullptr};
    ASSERT_EQ(posix_spawnp(&server_, "node", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go: otherwise a node process that dies early would
    // leave the read below waiting for an end of file that never comes.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    int https_port = 0, http_port = 0;
    // This read is also the wait for start-up. The script listens on port 0, so the system picks
    // free ports, and it prints them once both listeners are up.
    ASSERT_EQ(fscanf(f, "%d %d", &https_port, &http_port), 2) << "the test server did not start";
    fclose(f);
    https_ = "https://127.0.0.1:" + std::to_string(https_port);
    http_ = "http://127.0.0.1:" + std::to_string(http_port);
  }

  static void TearDownTestSuite() {
    // Zero means no server was started. The guard matters because kill with pid 0 would signal the
    // whole process group of the test.
    if (server_ > 0) {
      kill(server_, SIGTERM);
      // Reaps the child, so that the server has stopped before its folder is deleted.
      waitpid(server_, nullptr, 0);
    }
    // With an error code, a failed removal is not thrown out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    case_dir_ = dir_ / "www" / name;
    fs::remove_all(case_dir_);
    install_dir_ = dir_ / "install" / name;
    fs::remove_all(install_dir_);
    fs::create_directories(install_dir_);
    settings_.endpoint = https_ + "/" + name + "/latest.json";
    // The setting holds the whole public key file in Base64, so the key inside it is encoded
    // twice.
    settings_.pubkey = base64_encode(key_.public_key_file());
    settings_.current_version = "0.5.417";
    settings_.target = install_dir_ / "vask-desktop";
    settings_.ca_file = (dir_ / "ca.pem").string();
    write_file(settings_.target, kOldProgram);
    // The old program starts without execute permission, so execute bits seen after an install
    // must come from the updater.
    fs::permissions(settings_.target, fs::perms(0644));
    // 307200 random bytes become 409600 Base64 characters. The encoding also keeps the padding
    // printable, so it can sit in a shell comment.
    padding_.resize(300 * 1024);
    randombytes_buf(padding_.data(), padding_.size());
    padding_ = base64_encode(padding_);
    artefact_ = stand_in_program(printing("0.6.0"), padding_);
  }

  // Publishes the artefact (as is) and a manifest that points at `url`
  // (relative to this case's folder on the https host unless absolute).
  void publish(const std::string& version, const std::string& signature, std::string url = "vask-desktop") {
    write_file(case_dir_ / "vask-desktop", artefact_);
    const std::string base = "/" + case_dir_.filename().string() + "/";
    // An address starting with "http" is used as given, which covers both schemes and the redirect
    // addresses. The default "vask-desktop" becomes the https host, the test's name and the file
    // name.
    if (!url.starts_with("http")) url = https_ + base + url;
    const nlohmann::json manifest{{"version", version},
                                  {"notes", "Faster sign-in"},
                                  {"pub_date", "2025-01-02T03:04:05Z"},
                                  {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
    write_file(case_dir_ / "latest.json", manifest.dump());
  }

  std::string path_on_host() const { return "/" + case_dir_.filename().string() + "/vask-desktop"; }

  // Nothing replaced and nothing left behind.
  void expect_untouched() {
    EXPECT_EQ(read_file(settings_.target), kOldProgram);
    expect_no_leftovers();
  }

  // Lists the install folder and expects the target alone, so a temporary file left next to it by
  // a failed or finished update fails the test.
  void expect_no_leftovers() {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(install_dir_)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"vask-desktop"});
  }

  static constexpr const char* kOldProgram = "#!/bin/sh\necho old\n";
  static inline fs::path dir_;
  static inline pid_t server_ = 0;
  static inline std::string https_, http_;
  static inline KeyPair key_;

  fs::path case_dir_, install_dir_;
  Settings settings_;
  std::string padding_;
  std::string artefact_;
};

// Records a download's progress in a form that does not depend on chunking: consecutive progress
// calls become one entry, while their sizes are added up.
struct Events {
  std::vector<std::string> order;
  std::optional<std::uint64_t> length;
  std::uint64_t received = 0;

  ProgressSink sink() {
    return {[this](std::optional<std::uint64_t> l) { order.push_back("Started"), length = l; },
            [this](std::uint64_t n) {
              // Reads the last entry, so Started has to be reported before the first chunk; back()
              // on an empty vector is undefined.
              if (order.back() != "Progress") order.push_back("Progress");
              received += n;
            },
            [this] { order.push_back("Finished"); }};
  }
};

TEST(MinisignKey, TheCompiledKeyParses) {
  auto key = parse_public_key(vask::build::updater_pubkey);
  EXPECT_TRUE(key.ok()) << key.error();
}

TEST_F(UpdaterTest, ACorrectlySignedNewerArtefactIsInstalled) {
  struct Case {
    const char* name;
    bool prehashed;
    bool via_https_redirect;
  } cases[] = {{"prehashed", true, false}, {"legacy", false, false}, {"after an https redirect", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before has replaced the target and changed its mode. Without restoring both, a
    // later round could pass on the earlier round's execute bits.
    write_file(settings_.target, kOldProgram);
    fs::permissions(settings_.target, fs::perms(0644));
    publish("0.6.0", signature_for(key_, artefact_, {.prehashed = c.prehashed}),
            c.via_https_redirect ? https_ + "/redirect?to=" + https_ + path_on_host() : "vask-desktop");

    auto found = check(settings_);
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "0.6.0");
    EXPECT_EQ((*found)->body, "Faster sign-in");
    EXPECT_EQ((*found)->date, "2025-01-02T03:04:05Z");

    Events events;
    auto s = download_and_install(settings_, **found, events.sink());
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(read_file(settings_.target), artefact_);
    const auto perms = fs::status(settings_.target).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
    // One "Progress" stands for any number of chunks. The sum checked below shows that the
    // reported sizes are per chunk and not running totals.
    EXPECT_EQ(events.order, (std::vector<std::string>{"Started", "Progress", "Finished"}));
    EXPECT_EQ(events.length, artefact_.size());
    EXPECT_EQ(events.received, artefact_.size());
    expect_no_leftovers();
  }
}

TEST_F(UpdaterTest, DownloadKeepsTheVerifiedFileUntilInstalled) {
  // The program has to print the version it is offered under, so it is rebuilt before it is
  // signed.
  artefact_ = stand_in_program(printing("1.0.0"), padding_);
  publish("1.0.0", signature_for(key_, artefact_));
  auto found = check(settings_);
  ASSERT_TRUE(found.ok() && found->has_value());
  {
    // The block bounds the life of the downloaded file: the object owns it on disk, and leaving
    // the block without an install removes it.
    auto file = download(settings_, **found, {});
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(read_file(file->path()), artefact_);
    EXPECT_EQ(read_file(settings_.target), kOldProgram);
  }
  // Dropped without an install: the target stays and the download is gone.
  expect_untouched();

  auto file = download(settings_, **found, {});
  ASSERT_TRUE(file.ok()) << file.error();
  // Installing consumes the download, hence the move. The file must not be used through this
  // variable afterwards.
  ASSERT_TRUE(install(settings_, std::move(*file)).ok());
  EXPECT_EQ(read_file(settings_.target), artefact_);
}

TEST_F(UpdaterTest, UnsafeUpdatesAreRefusedAndNothingIsReplaced) {
  // A second pair with its own random id. It provides signatures that are well formed but made
  // with a key the settings do not hold.
  const KeyPair other;
  const std::string good = signature_for(key_, artefact_);
  const std::string here = https_ + path_on_host();
  struct Case {
    const char* name;
    std::string signature;
    std::string url;
    const char* error;
  } cases[] = {
      {"signature over other content", signature_for(key_, artefact_, {.signed_content = "other"}), here,
       "signature does not match"},
      {"another key claiming our key id", signature_for(other, artefact_, {.key_id_override = key_.key_id}), here,
       "signature does not match"},
      {"wrong key id", signature_for(key_, artefact_, {.key_id_override = "12345678"}), here, "another key"},
      {"tampered trusted comment", signature_for(key_, artefact_, {.comment_override = "timestamp:1\tfile:x"}), here,
       "trusted comment"},
      {"legacy signature with a tampered trusted comment",
       signature_for(key_, artefact_, {.prehashed = false, .comment_override = "file:x"}), here, "trusted comment"},
      {"not a signature", base64_encode("hello"), here, "signature is not valid"},
      {"http address", good, http_ + path_on_host(), "not an https address"},
      {"redirect to http", good, https_ + "/redirect?to=" + http_ + path_on_host(), "could not be fetched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish("0.6.0", c.signature, c.url);
    // Built by hand instead of through check(), so the refusal has to come from the download and
    // install step itself.
    Update update{"0.6.0", "", "", c.url, c.signature};
    Events events;
    auto s = download_and_install(settings_, update, events.sink());
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
    expect_untouched();
  }
}

// The manifest is unsigned: what counts is the version the signed program
// itself reports.
TEST_F(UpdaterTest, TheSignedProgramMustBeTheOfferedNewerVersion) {
  // Bounds the case that never answers: "exec sleep 30" replaces the shell, and the test waits
  // about half a second instead of thirty.
  settings_.version_timeout = std::chrono::milliseconds(500);
  struct Case {
    const char* name;
    std::string program;
    const char* error;
  } cases[] = {
      {"an older build offered as newer", stand_in_program(printing("0.5.400"), padding_), "not newer than 0.5.417"},
      {"the running build offered as newer", stand_in_program(printing("0.5.417")), "not newer than 0.5.417"},
      {"a newer build under another version", stand_in_program(printing("0.7.0")), "not the offered 0.6.0"},
      {"no version printed", stand_in_program("echo hello"), "no valid version"},
      {"the version check fails", stand_in_program("exit 3"), "failed to report its version"},
      {"the program never answers", stand_in_program("exec sleep 30"), "did not answer --version in time"},
      {"not a program", padding_, "cannot start the update's program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each program is signed with the right key, so the signature passes and the refusal comes
    // from running it. For example, a build printing 0.5.400 is offered as 0.6.0: check() accepts
    // the offer, and the install step then finds the older version.
    artefact_ = c.program;
    publish("0.6.0", signature_for(key_, artefact_));
    auto found = check(settings_);
    ASSERT_TRUE(found.ok() && found->has_value());
    auto s = download_and_install(settings_, **found, {});
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
    expect_untouched();
  }
  // A "v" in the manifest's version names the same release.
  artefact_ = stand_in_program(printing("0.6.0"));
  publish("v0.6.0", signature_for(key_, artefact_));
  auto found = check(settings_);
  ASSERT_TRUE(found.ok() && found->has_value());
  auto s = download_and_install(settings_, **found, {});
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(read_file(settings_.target), artefact_);
}

// About 1 MB, under the size cap, of nesting that would exhaust the stack of
// anything that walks it.
TEST_F(UpdaterTest, DeeplyNestedManifestsAreRefused) {
  const std::string nesting = std::string(500000, '[') + std::string(500000, ']');
  const std::string platforms = R"({"linux-x86_64":{"url":")" + https_ + path_on_host() + R"(","signature":")" +
                                signature_for(key_, artefact_) + R"("}})";
  // The nesting is tried in two places: in the notes, next to a complete and correctly signed
  // platform entry, and in place of the platform entry itself.
  for (const std::string& manifest : {R"({"version":"0.6.0","notes":)" + nesting + R"(,"platforms":)" + platforms + "}",
                                      R"({"version":"0.6.0","platforms":{"linux-x86_64":)" + nesting + "}}"}) {
    // The brackets alone are 1000000 characters against a limit of 1048576. Staying below it shows
    // that the depth, not the size, causes the refusal.
    ASSERT_LT(manifest.size(), std::size_t{1} << 20);
    write_file(case_dir_ / "vask-desktop", artefact_);
    write_file(case_dir_ / "latest.json", manifest);
    auto found = check(settings_);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), "the update manifest is not valid");
    expect_untouched();
  }
}

TEST_F(UpdaterTest, TheManifestMustComeOverVerifiedHttps) {
  publish("0.6.0", signature_for(key_, artefact_));
  const std::string path = "/" + case_dir_.filename().string() + "/latest.json";
  struct Case {
    const char* name;
    std::string endpoint;
    std::string ca_file;
    const char* error;
  } cases[] = {
      {"http endpoint", http_ + path, settings_.ca_file, "not an https address"},
      {"redirect to http", https_ + "/redirect?to=" + http_ + path, settings_.ca_file, "could not be fetched"},
      {"certificate of an untrusted CA", https_ + path, "", "could not be fetched"},
      {"missing manifest", https_ + "/nothing/latest.json", settings_.ca_file, "404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, so settings_ still holds the good address and CA for the closing check.
    Settings s = settings_;
    s.endpoint = c.endpoint;
    s.ca_file = c.ca_file;
    auto found = check(s);
    ASSERT_FALSE(found.ok());
    EXPECT_NE(found.error().find(c.error), std::string::npos) << found.error();
  }
  // And the same manifest over the trusted https address is read.
  auto found = check(settings_);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_TRUE(found->has_value());
}

TEST_F(UpdaterTest, NoVersionAtOrBelowTheRunningOneIsAccepted) {
  // Parts compare as numbers from left to right: 0.5.9 is below 0.5.417 although it sorts after it
  // as text, and 0.4.999 loses on its second part.
  for (const char* version : {"0.5.417", "0.5.416", "0.4.999", "v0.5.417", "0.5.9"}) {
    SCOPED_TRACE(version);
    publish(version, signature_for(key_, artefact_));
    auto found = check(settings_);
    // Having nothing newer is a successful answer without a value, not an error.
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_FALSE(found->has_value());

    // Even a correctly signed artefact handed in directly is refused.
    Update update{version, "", "", https_ + path_on_host(), signature_for(key_, artefact_)};
    // The program prints 0.6.0, which is newer than the running version, so the version named in
    // this refusal can only be the offered one.
    auto s = download_and_install(settings_, update, {});
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("is not newer than 0.5.417"), std::string::npos) << s.error();
    expect_untouched();
  }
  // These versions go through check() alone, which does not run the program; its printed 0.6.0
  // would not match most of them.
  for (const char* version : {"0.5.418", "0.6.0", "1.0.0", "v0.5.500"}) {
    SCOPED_TRACE(version);
    publish(version, signature_for(key_, artefact_));
    auto found = check(settings_);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_TRUE(found->has_value());
  }
}

}  // namespace
