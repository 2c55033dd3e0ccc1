// Local file commands: read, write, list and test paths with the user's own
// rights and no path restriction. Every function but get_home_dir blocks on the
// file system, so callers run them on the blocking pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "result.h"

struct stat;

namespace app_lib::commands::fs {

struct FileEntry {
  std::string name;
  std::string path;
  bool is_dir = false;  // a symbolic link is never a folder here, whatever it points at
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;  // whole seconds since the epoch; none before it

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

// For any nlohmann::basic_json; nlohmann::ordered_json keeps the field order.
template <class Json>
void to_json(Json& json, const FileEntry& entry) {
  json = Json::object();
  json["name"] = entry.name;
  json["path"] = entry.path;
  json["is_dir"] = entry.is_dir;
  json["size"] = entry.size;
  if (entry.modified) {
    json["modified"] = *entry.modified;
  } else {
    json["modified"] = nullptr;
  }
}

Result<std::string> read_local_file(const std::string& path);

// Replaces the file whole and atomically: readers see the old content or the
// new, and a failed write leaves the old content in place.
Status write_local_file(const std::string& path, const std::string& content);

Result<std::vector<FileEntry>> list_directory(const std::string& path);

bool file_exists(const std::string& path);

// Only reports; nothing is watched.
Result<std::string> watch_directory(const std::string& path);

Result<std::string> get_home_dir();

// Reads one entry's metadata in an open folder without following a symbolic
// link (fstatat by default). Tests pass their own to make entries vanish or fail.
using StatEntry = int (*)(int dir_fd, const char* name, struct stat* out);
Result<std::vector<FileEntry>> list_directory(const std::string& path, StatEntry stat_entry);

// The listing order: lower-cased names compared byte by byte, ties kept in
// the given order, folders and files mixed.
void sort_entries(std::vector<FileEntry>& entries);

}  // namespace app_lib::commands::fs
