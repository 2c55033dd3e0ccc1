/*
 * Holds answer_text to byte equality with nlohmann's dump() over a table of JSON values: scalars,
 * strings full of escapes, broken UTF-8 and containers. Each value is rendered both ways and the
 * two strings are compared.
 */
#include <gtest/gtest.h>

#include "answer_text.h"

namespace {

using app_lib::answer_text;
using nlohmann::json;
using nlohmann::ordered_json;

// The replace handler turns invalid UTF-8 into U+FFFD; with the default strict handler dump()
// would throw on the rows with broken bytes.
std::string reference(const ordered_json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

struct TextCase {
  const char* name;
  ordered_json value;
};

// The page parses this text, so it must be exactly what dump() gives.
TEST(AnswerText, MatchesTheLibrarysDump) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  // Escapes at every offset of the eight-byte blocks the text is scanned in.
  std::string offsets;
  // Run i is i letters and one escape, so the escapes sit at indexes 0, 2, 5, 9, 14 and so on.
  // Modulo 8 these cover every remainder, but 7 first appears at index 119, when i is 14; a loop
  // that stopped earlier would lose that offset.
  for (int i = 0; i < 18; ++i) offsets += std::string(i, 'a') + (i % 3 == 0 ? "\x01" : i % 3 == 1 ? "\"" : "\\");
  const TextCase cases[] = {
      {"null", nullptr},
      {"booleans", ordered_json::array({true, false})},
      {"numbers", ordered_json::array({0, -7, 18446744073709551615ull, 1.5, -0.0, 1e300, 0.1})},
      {"empty string", ""},
      {"plain", "hello"},
      {"quotes and backslashes", "say \"hi\" \\ path\\to"},
      {"every control character", controls},
      {"escapes between runs", "a\nb\tc\rd\"e\\f"},
      {"delete and slash stay", "\x7f/"},
      {"multi-byte", "ä € 𝄞 日本"},
      {"embedded NUL", std::string("a\0b", 3)},
      {"escapes at every block offset", offsets},
      {"binary output", std::string(4099, '\0')},
      {"bytes from 0x80 are no escapes", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\"\xc3\xa4"},
      {"invalid bytes", std::string("ok\xff\xfe then \xc3( and \xed\xa0\x80 end")},
      {"truncated sequence at end", std::string("x\xe2\x82")},
      {"long text", std::string(70000, 'x') + "\n" + std::string(3000, '"')},
      {"empty containers", ordered_json::array({ordered_json::array(), ordered_json::object()})},
      {"record keeps field order",
       ordered_json{{"zeta", 1}, {"alpha", "a\"b"}, {"mid", ordered_json::array({"x", nullptr})}}},
      {"escaped and invalid keys", ordered_json{{"k\"ey\n", 1}, {std::string("bad\xff"), 2}}},
      {"nested", ordered_json{{"entries", ordered_json::array({ordered_json{{"name", "a b"}, {"isDir", false}}})}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer_text(c.value), reference(c.value)) << c.name;
  }
}

TEST(AnswerText, UnorderedObjectsMatchTheirDumpToo) {
  // json sorts its keys, so "a" comes out before "b" although it is written second.
  const json value = {{"b", {1, "two\n"}}, {"a", {{"nested", "\xc0"}}}};
  EXPECT_EQ(answer_text(value), value.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace
