// The permission check every bridge call passes before anything runs.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::acl {

struct Capability {
  std::string identifier;
  bool local;                         // grants only pages served from the program's own assets
  std::vector<std::string> windows;   // window label patterns
  std::vector<std::string> webviews;  // web view label patterns
};

struct ResolvedKey {
  std::string key;  // "cache_put", "plugin:window|set_size"
  int entries;      // how many granted permissions allow it
};

// Generated from the manifests and the capability at build time.
extern const Capability kCapability;
extern const std::vector<ResolvedKey> kResolvedKeys;  // sorted by key

struct Caller {
  std::string window_label;
  std::string webview_label;
  bool local = false;  // the calling page is the program's own
};

// Glob match with "*" and "?"; "main" matches only "main".
bool glob_match(std::string_view pattern, std::string_view text);

class Authority {
 public:
  Authority(Capability capability, std::vector<ResolvedKey> keys);

  // True when an entry for the key matches the caller. Locks only for the lookup.
  bool allows(std::string_view key, const Caller& caller) const;
  std::size_t key_count() const { return keys_.size(); }

  static const Authority& compiled();

 private:
  Capability capability_;
  std::vector<ResolvedKey> keys_;
  mutable std::mutex mutex_;
};

std::string refusal(std::string_view key);    // "Command {} not allowed by ACL"
std::string not_found(std::string_view key);  // "Command {} not found"

}  // namespace app_lib::acl
