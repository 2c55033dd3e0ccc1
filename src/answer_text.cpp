#include "answer_text.h"

#include <array>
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

char short_escape(unsigned char c) {
  switch (c) {
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return static_cast<char>(c);  // the quote and the backslash
  }
}

// Sized first, then written in place, copying the runs between escapes.
void append_escaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::size_t growth = 0;
  for (unsigned char c : text) growth += kGrowth[c];
  const std::size_t at = out.size();
  out.resize(at + text.size() + growth + 2);
  char* p = out.data() + at;
  *p++ = '"';
  std::size_t run = 0;
  for (std::size_t i = 0; growth > 0 && i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (kGrowth[c] == 0) continue;
    std::memcpy(p, text.data() + run, i - run);
    p += i - run;
    run = i + 1;
    *p++ = '\\';
    if (kGrowth[c] == 1) {
      *p++ = short_escape(c);
    } else {
      *p++ = 'u';
      *p++ = '0';
      *p++ = '0';
      *p++ = hex[c >> 4];
      *p++ = hex[c & 15];
    }
  }
  std::memcpy(p, text.data() + run, text.size() - run);
  p += text.size() - run;
  *p = '"';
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
    case nlohmann::json::value_t::string: return append_string<Json>(out, value.template get_ref<const std::string&>());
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
    default: out += dump_one(value);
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
