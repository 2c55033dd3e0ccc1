#include "commands/utf8_carry.h"

#include <cstdint>
#include <cstring>

#include "commands/utf8.h"

namespace app_lib::commands {
namespace {

// How many bytes at the end of `bytes` start a sequence that is well formed so
// far but cut short. Such a sequence starts at a lead byte, and a lead byte is
// never part of an earlier sequence, so the bytes before it decode the same
// whether the tail is there or not.
std::size_t incomplete_tail(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const std::uint8_t lead = p[n - back];
    if (lead >= 0x80 && lead <= 0xBF) continue;  // a continuation byte: look further back
    std::size_t length = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    }
    if (back >= length) return 0;  // ASCII, an invalid byte, or a sequence already complete
    if (back >= 2 && (p[n - back + 1] < lo || p[n - back + 1] > hi)) return 0;
    return back;
  }
  return 0;
}

}  // namespace

void Utf8Carry::decode(std::string_view bytes, std::string& out) {
  std::string_view input = bytes;
  if (held_size_ > 0) {
    joined_.assign(held_, held_size_);
    joined_.append(bytes);
    input = joined_;
  }
  const std::size_t tail = incomplete_tail(input);
  utf8::append_lossy(out, input.substr(0, input.size() - tail));
  std::memcpy(held_, input.data() + input.size() - tail, tail);
  held_size_ = tail;
}

void Utf8Carry::finish(std::string& out) {
  utf8::append_lossy(out, std::string_view(held_, held_size_));
  held_size_ = 0;
}

}  // namespace app_lib::commands
