// Decoding of a byte stream that arrives in reads of any size, such as a
// child's output. A character cut by a read boundary is held back and
// completed by the next piece, instead of turning into replacement characters
// on both sides of the seam.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app_lib::commands {

class Utf8Carry {
 public:
  // Appends the text of the held bytes followed by `bytes` to `out`, invalid
  // sequences replaced by U+FFFD. An incomplete sequence at the end (at most 3
  // bytes) is held for the next call.
  void decode(std::string_view bytes, std::string& out);

  // End of the stream: held bytes can no longer be completed and become U+FFFD.
  void finish(std::string& out);

  std::size_t held() const { return held_size_; }

 private:
  char held_[3] = {};
  std::size_t held_size_ = 0;
  std::string joined_;  // held bytes plus the next piece; reused between calls
};

}  // namespace app_lib::commands
