// The persistent key-value store file of the shell's store service: a JSON
// object kept in memory and written atomically, readable by the user alone.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "result.h"

namespace app_lib::services {

class StoreFile {
 public:
  explicit StoreFile(std::filesystem::path path);

  Status load();  // reads the file; a missing file is an empty store
  Status save() const;
  const std::filesystem::path& path() const { return path_; }
  nlohmann::json& data() { return data_; }
  const nlohmann::json& data() const { return data_; }

 private:
  std::filesystem::path path_;
  nlohmann::json data_ = nlohmann::json::object();
};

// Store names from the page are plain file names inside the store folder.
bool valid_store_name(const std::string& name);

// Writes a file through a temporary file in the same folder, so readers see
// the old or the new content and never a part of it.
Status write_file_atomically(const std::filesystem::path& path, const std::string& content, mode_t mode);

}  // namespace app_lib::services
