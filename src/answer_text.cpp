#include "answer_text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "commands/utf8.h"

namespace app_lib {
namespace {

// How many bytes each byte grows by when escaped: \n and the like take one
// more, other control characters five (\u00XX).
constexpr auto kGrowth = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 5;
  for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) table[c] = 1;
  return table;
}();

constexpr char short_escape(unsigned char c) {
  switch (c) {
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return static_cast<char>(c);  // the quote and the backslash
  }
}

// What each byte becomes in the text: itself, or its escape.
struct Escaped {
  std::array<char, 8> bytes;  // written whole; only `length` of them count
  unsigned char length;
};
constexpr auto kEscaped = [] {
  std::array<Escaped, 256> table{};
  constexpr const char* hex = "0123456789abcdef";
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    if (kGrowth[u] == 0) {
      table[u] = {{static_cast<char>(u)}, 1};
    } else if (kGrowth[u] == 1) {
      table[u] = {{'\\', short_escape(u)}, 2};
    } else {
      table[u] = {{'\\', 'u', '0', '0', hex[u >> 4], hex[u & 15]}, 6};
    }
  }
  return table;
}();

// Whether any of eight bytes needs an escape: below 0x20, a quote or a
// backslash (bytes from 0x80 up never match).
bool block_needs_escape(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto has_zero = [&](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  const bool has_control = ((x - ones * 0x20) & ~x & highs) != 0;
  return has_control || has_zero(x ^ (ones * '"')) || has_zero(x ^ (ones * '\\'));
}

// Sized first, then written in place: blocks of eight bytes without an
// escape are copied whole, the others byte by byte from the table.
void append_escaped(std::string& out, std::string_view text) {
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t growth = 0;
  std::size_t i = 0;
  for (std::uint64_t x; i + 8 <= n; i += 8) {
    std::memcpy(&x, s + i, 8);
    if (!block_needs_escape(x)) continue;
    for (std::size_t k = i; k < i + 8; ++k) growth += kGrowth[static_cast<unsigned char>(s[k])];
  }
  for (; i < n; ++i) growth += kGrowth[static_cast<unsigned char>(s[i])];

  const std::size_t at = out.size();
  const std::size_t length = n + growth + 2;
  // Room for the last whole table entry written past the end.
  out.resize(at + length + 8);
  char* p = out.data() + at;
  *p++ = '"';
  auto one = [&](unsigned char c) {
    std::memcpy(p, kEscaped[c].bytes.data(), 8);
    p += kEscaped[c].length;
  };
  i = 0;
  if (growth == 0) {
    std::memcpy(p, s, n);
    p += n;
    i = n;
  }
  for (std::uint64_t x; i + 8 <= n; i += 8) {
    std::memcpy(&x, s + i, 8);
    if (!block_needs_escape(x)) {
      std::memcpy(p, s + i, 8);
      p += 8;
      continue;
    }
    for (std::size_t k = i; k < i + 8; ++k) one(static_cast<unsigned char>(s[k]));
  }
  for (; i < n; ++i) one(static_cast<unsigned char>(s[i]));
  *p = '"';
  out.resize(at + length);
}

template <class Json>
std::string dump_one(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <class Json>
void append_string(std::string& out, const std::string& text) {
  // Invalid bytes are rare; dump() decides how they are replaced.
  if (commands::utf8::is_valid(text)) {
    append_escaped(out, text);
  } else {
    out += dump_one(Json(text));
  }
}

template <class Json>
void append_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return append_string<Json>(out, value.template get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        append_value(out, item);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        append_string<Json>(out, it.key());
        out += ':';
        append_value(out, it.value());
      }
      out += '}';
      return;
    }
    default:
      out += dump_one(value);
  }
}

template <class Json>
std::string text_of(const Json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

}  // namespace

std::string answer_text(const nlohmann::json& value) { return text_of(value); }
std::string answer_text(const nlohmann::ordered_json& value) { return text_of(value); }

}  // namespace app_lib
