/*
 * Decides whether a caller may run a command. Authority sorts its keys once, finds a command by
 * binary search, then compares the caller's labels with the capability's patterns through
 * glob_match.
 */
#include "acl.h"

#include <algorithm>

namespace app_lib::acl {

bool glob_match(std::string_view pattern, std::string_view text) {
  // star and mark remember the last "*" and where its run of text ends. On a mismatch the run
  // grows by one character and matching resumes after the star: "a*c" on "abcc" first tries the
  // "c" at index 2, then settles on index 3.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++, mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1, t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Authority::Authority(Capability capability, std::vector<ResolvedKey> keys)
    : capability_(std::move(capability)), keys_(std::move(keys)) {
  // The binary search in allows() depends on this order.
  std::sort(keys_.begin(), keys_.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
}

bool Authority::allows(std::string_view key, const Caller& caller) const {
  std::lock_guard lock(mutex_);
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), key,
                                   [](const ResolvedKey& k, std::string_view v) { return k.key < v; });
  if (it == keys_.end() || it->key != key || it->entries == 0) return false;
  if (capability_.local && !caller.local) return false;
  const auto matches = [](const std::vector<std::string>& patterns, const std::string& label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const auto& p) { return glob_match(p, label); });
  };
  // Either label is enough; an empty pattern list matches nothing.
  return matches(capability_.windows, caller.window_label) || matches(capability_.webviews, caller.webview_label);
}

const Authority& Authority::compiled() {
  // Built on the first call, then shared by later callers.
  static const Authority authority(kCapability, kResolvedKeys);
  return authority;
}

std::string refusal(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }
std::string not_found(std::string_view key) { return "Command " + std::string(key) + " not found"; }

}  // namespace app_lib::acl
