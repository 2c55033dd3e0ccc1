#include "commands/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "commands/unicode_lower_data.h"

namespace app_lib::commands::utf8 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Step {
  std::size_t length;  // bytes taken: the whole sequence, or the ill-formed subpart
  bool valid;
};

// One sequence at p by the well-formed table of the Unicode standard (no
// overlongs, no surrogates, nothing past U+10FFFF).
Step step(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return {1, true};
  std::size_t tail;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    tail = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    tail = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    tail = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i <= tail; ++i) {
    if (p + i >= end || p[i] < lo || p[i] > hi) return {i, false};
    lo = 0x80, hi = 0xBF;
  }
  return {tail + 1, true};
}

// Bytes of pure ASCII from p, eight at a time where possible.
std::size_t ascii_run(const unsigned char* p, const unsigned char* end) {
  const unsigned char* q = p;
  while (end - q >= 8) {
    std::uint64_t word;
    std::memcpy(&word, q, 8);
    if (word & 0x8080808080808080ULL) break;
    q += 8;
  }
  while (q < end && *q < 0x80) ++q;
  return static_cast<std::size_t>(q - p);
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

char32_t decode(const unsigned char* p, std::size_t length) {
  switch (length) {
    case 1:
      return p[0];
    case 2:
      return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    case 3:
      return char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    default:
      return char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
  }
}

void encode(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

template <std::size_t N, class T>
const T* span_containing(const T (&table)[N], char32_t c) {
  const T* it = std::upper_bound(std::begin(table), std::end(table), c,
                                 [](char32_t value, const T& entry) { return value < entry.first; });
  if (it == std::begin(table)) return nullptr;
  --it;
  return c <= it->last ? it : nullptr;
}

char32_t lower_one(char32_t c) {
  const auto* m = span_containing(unicode_lower::kMappings, c);
  if (!m || (m->stride == 2 && (c - m->first) % 2 != 0)) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + m->delta);
}

// kCased leaves out what is also case-ignorable, which the sigma rule skips first.
bool is_cased(char32_t c) { return span_containing(unicode_lower::kCased, c) != nullptr; }
bool is_case_ignorable(char32_t c) { return span_containing(unicode_lower::kCaseIgnorable, c) != nullptr; }

// Capital sigma at i becomes final sigma when a cased letter comes before it
// and none after it, looking past case-ignorable characters both ways.
bool is_final_sigma(const std::vector<char32_t>& text, std::size_t i) {
  std::size_t j = i;
  while (j > 0 && is_case_ignorable(text[j - 1])) --j;
  if (j == 0 || !is_cased(text[j - 1])) return false;
  std::size_t k = i + 1;
  while (k < text.size() && is_case_ignorable(text[k])) ++k;
  return k == text.size() || !is_cased(text[k]);
}

}  // namespace

bool is_valid(std::string_view bytes) {
  const unsigned char* p = bytes_of(bytes);
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    p += ascii_run(p, end);
    if (p == end) break;
    const Step s = step(p, end);
    if (!s.valid) return false;
    p += s.length;
  }
  return true;
}

void append_lossy(std::string& out, std::string_view bytes) {
  const unsigned char* start = bytes_of(bytes);
  const unsigned char* p = start;
  const unsigned char* end = p + bytes.size();
  const unsigned char* copied = p;  // bytes before this are already in out
  while (p < end) {
    p += ascii_run(p, end);
    if (p == end) break;
    const Step s = step(p, end);
    if (!s.valid) {
      out.append(bytes.data() + (copied - start), p - copied);
      out += kReplacement;
      copied = p + s.length;
    }
    p += s.length;
  }
  out.append(bytes.data() + (copied - start), end - copied);
}

std::string to_text_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_lossy(out, bytes);
  return out;
}

std::string to_lower(std::string_view text) {
  const unsigned char* p = bytes_of(text);
  const unsigned char* end = p + text.size();
  if (ascii_run(p, end) == text.size()) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    }
    return out;
  }

  // Decoded whole, so that the final-sigma rule can look both ways.
  std::vector<char32_t> chars;
  chars.reserve(text.size());
  for (const unsigned char* q = p; q < end;) {
    const std::size_t length = step(q, end).length;
    chars.push_back(decode(q, length));
    q += length;
  }
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == 0x0130) {
      out += "i\xCC\x87";  // capital I with dot above keeps the dot as a combining mark
    } else if (c == 0x03A3) {
      encode(out, is_final_sigma(chars, i) ? 0x03C2 : 0x03C3);
    } else {
      encode(out, lower_one(c));
    }
  }
  return out;
}

}  // namespace app_lib::commands::utf8
