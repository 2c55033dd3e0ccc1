// Self-update: reads the update manifest, downloads the artefact of this
// platform, checks its minisign signature and puts it in place of the
// program's executable. Everything it talks to is a parameter, so the same
// code runs against the maker's host in the program and a loopback host in
// the tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "result.h"

namespace app_lib::updater {

struct Settings {
  std::string endpoint;          // the manifest's https address
  std::string pubkey;            // minisign public key file, or its Base64
  std::string current_version;   // only newer versions are offered
  std::filesystem::path target;  // the executable an install replaces
  std::string ca_file;           // extra trust anchors; empty means the system's
  std::string platform = "linux-x86_64";
  // How long a downloaded program may take to answer --version.
  std::chrono::milliseconds version_timeout{10000};
};

struct Update {
  std::string version;
  std::string body;  // release notes
  std::string date;
  std::string url;
  std::string signature;
};

// Told from the worker thread that downloads.
struct ProgressSink {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> chunk;
  std::function<void()> finished;
};

// The newer update the manifest offers, or none.
Result<std::optional<Update>> check(const Settings& settings);

// A downloaded artefact whose signature has been checked; only download()
// makes one, so nothing unverified can reach install(). Removes its file
// unless installed.
class VerifiedDownload {
 public:
  VerifiedDownload(VerifiedDownload&& other) noexcept;
  VerifiedDownload& operator=(VerifiedDownload&& other) noexcept;
  ~VerifiedDownload();
  const std::filesystem::path& path() const { return path_; }

 private:
  friend Result<VerifiedDownload> download(const Settings&, const Update&, const ProgressSink&);
  friend Status install(const Settings&, VerifiedDownload);
  explicit VerifiedDownload(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Downloads the artefact next to the target and checks its signature.
Result<VerifiedDownload> download(const Settings& settings, const Update& update, const ProgressSink& progress);

// Makes a verified download executable and renames it over the target.
Status install(const Settings& settings, VerifiedDownload verified);

Status download_and_install(const Settings& settings, const Update& update, const ProgressSink& progress);

// The executable of the running process.
std::filesystem::path running_executable();

}  // namespace app_lib::updater
