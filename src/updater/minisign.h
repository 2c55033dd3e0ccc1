// Minisign signatures: public key and signature files, and their check with
// libsodium. Only what verification needs; nothing here signs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"

namespace app_lib::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signed message is the BLAKE2b-512 hash of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard Base64 with padding; fails on anything else.
Result<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

// The text of a public key file, or its Base64 (as the build setting holds it).
Result<PublicKey> parse_public_key(std::string_view text);
// The text of a signature file, or its Base64 (as update manifests carry it).
Result<Signature> parse_signature(std::string_view text);

// Checks the signature of a whole file and of its trusted comment.
Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

}  // namespace app_lib::updater
