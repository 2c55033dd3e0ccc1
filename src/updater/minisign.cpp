/*
 * Reads minisign public keys and signatures and checks a file against them. Both parsers pass
 * their text through file_text(), which accepts it plain or wrapped in Base64, then split it into
 * lines and cut the decoded bytes at fixed offsets. verify_file() needs the results of both: it
 * compares the key ids, builds the signed message from the file, and checks two signatures with
 * the same key, first the file's and then the trusted comment's.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace app_lib::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

const std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool sodium_ready() {
  // The static is initialised once even when threads race here; sodium_init() answers 1 when the
  // library was already initialised, which counts as ready.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Splits on '\n', dropping a '\r' before it; a final newline ends no extra line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    // Without a newline nl is npos, so substr() takes all that is left and the break below ends
    // the loop.
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The file text itself, or the file text after one Base64 decoding.
Result<std::string> file_text(std::string_view text, const char* what) {
  if (text.starts_with(kUntrusted)) return std::string(text);
  auto decoded = base64_decode(text);
  // The prefix is required after decoding too, so other text that happens to be valid Base64 is
  // refused.
  if (!decoded || !std::string_view(*decoded).starts_with(kUntrusted)) {
    return fail(std::string("not a minisign ") + what);
  }
  return decoded;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  if (text.empty() || text.size() % 4 != 0) return fail("invalid Base64");
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // Padding only at the very end, at most two.
      if (i + 2 < text.size()) return fail("invalid Base64");
      ++padding;
      continue;
    }
    // Refuses data after padding, as in "AA=A".
    if (padding) return fail("invalid Base64");
    const std::size_t v = kAlphabet.find(c);
    if (v == std::string_view::npos) return fail("invalid Base64");
    // acc is never cleared: old bits leave at the top, and the mask below picks the newest full
    // byte. For "TWFu" the values 19, 22, 5 and 46 give M after the second character, a after the
    // third and n after the fourth.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n =
        (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> s) & 63]);
  }
  // One byte left over gives two characters and "==", two give three and "=": "M" becomes "TQ==".
  if (const std::size_t rest = bytes.size() - i; rest) {
    std::uint32_t n = std::uint8_t(bytes[i]) << 16;
    if (rest == 2) n |= std::uint8_t(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  auto file = file_text(text, "public key");
  if (!file) return fail(file.error());
  const auto lines = lines_of(*file);
  if (lines.size() != 2) return fail("not a minisign public key");
  auto raw = base64_decode(lines[1]);
  // 42 bytes are a 2-byte algorithm tag, an 8-byte key id and a 32-byte key; this size check keeps
  // the copies below in bounds.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return fail("not a minisign public key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  auto file = file_text(text, "signature");
  if (!file) return fail(file.error());
  const auto lines = lines_of(*file);
  if (lines.size() != 4 || !lines[2].starts_with(kTrusted)) return fail("not a minisign signature");
  auto raw = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // 74 bytes are the tag, the 8-byte key id and a 64-byte signature; the global signature stands
  // alone, without tag or id.
  if (!raw || raw->size() != 74 || !global || global->size() != 64) return fail("not a minisign signature");
  Signature sig;
  // The tag's case matters: "Ed" leaves prehashed false, and verify_file() then takes the file's
  // own bytes as the message.
  if (raw->compare(0, 2, "ED") == 0) {
    sig.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") != 0) {
    return fail("unsupported signature algorithm");
  }
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  // The global signature covers the comment without its prefix, so verify_file() needs exactly
  // these bytes.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Status verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file) {
  if (!sodium_ready()) return fail("the signature library could not start");
  // Tells a wrong key apart early, with a clearer message; the proof is in the signature checks
  // below.
  if (key.key_id != signature.key_id) return fail("the update was signed with another key");

  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot read the downloaded update");
  std::vector<unsigned char> message;
  if (signature.prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 16);
    // A short last read fails but leaves its bytes in gcount(), so the second condition still
    // hashes the tail: 70000 bytes go in as 65536 and then 4464.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                static_cast<unsigned long long>(in.gcount()));
    }
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, message.data(), message.size());
  } else {
    message.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A read error ends either branch just as the end of the file does, so it is told apart here.
  if (in.bad()) return fail("cannot read the downloaded update");

  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0) {
    return fail("the update's signature does not match");
  }
  // The trusted comment is signed together with the file's signature.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return fail("the update's trusted comment does not match its signature");
  }
  return ok_status();
}

}  // namespace app_lib::updater
