/*
 * Packs a small in-memory site, opens the packed table through a view and checks both ways of
 * reading it. Plain lookups must match a key exactly and return the original bytes, while
 * resolve_asset_request decodes a request path, walks a list of fallbacks ending at the start
 * page, and chooses content type and headers. Tests that alter the input pack it again or rebuild
 * the view before asking.
 */
#include <gtest/gtest.h>

#include <string>

#include "asset_pack/packer.h"
#include "assets/asset_request.h"

namespace {

using app_lib::assets::percent_decode;
using app_lib::assets::resolve_asset_request;

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-png";
// The explicit length 6 is needed because the signature starts with NUL; built from the bare
// literal, the string would be empty before the text is added.
const std::string kIco = std::string("\x00\x00\x01\x00\x01\x00", 6) + "icon-bytes";

// Packs the same files afresh for each test, so a test may edit files_ or packed_ without
// affecting the others.
class AssetTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Positions matter: tests below use index 0 as the start page and index 6 as
    // /images/icons/32x32.ico. Three pairs have equal bytes, at 5 and 6, 7 and 8, and 9 and 11,
    // and the expected body count depends on that.
    files_ = {
        {"/index.html", "<!doctype html><title>start</title>"},
        {"/assets/app.js", "console.log('app')"},
        {"/assets/app.css", "body{margin:0}"},
        {"/about.html", "<p>about</p>"},
        {"/docs/index.html", "<p>docs</p>"},
        {"/favicon.ico", kIco},
        {"/images/icons/32x32.ico", kIco},
        {"/lang/de.js", "export default {}"},
        {"/lang/fr.js", "export default {}"},
        {"/logo.png", kPng},
        {"/icon.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
        {"/fake.svg", kPng},
        {"/data/x.json", "{}"},
        {"/assets/icons.woff2", "wOF2 font bytes"},
        {"/notes.txt", "plain"},
        {"/dir with space/f\xC3\xA9.txt", "accented"},
        {"/.htaccess", "deny"},
        {"/weird.unknownext", "??"},
    };
    packed_ = asset_pack::pack(files_, {.quality = 5, .threads = 2});
    view_ = std::make_unique<asset_pack::TableView>(packed_);
  }

  app_lib::assets::AssetTable table() const { return view_->table(); }

  std::vector<asset_pack::InputFile> files_;
  asset_pack::PackedTable packed_;
  // Declared after packed_, so it is destroyed first.
  std::unique_ptr<asset_pack::TableView> view_;
};

TEST_F(AssetTableTest, EveryKeyFoundAndDecompressedExactly) {
  auto t = table();
  EXPECT_EQ(t.key_count(), files_.size());
  for (const auto& f : files_) {
    auto bytes = t.lookup(f.key);
    ASSERT_TRUE(bytes) << f.key;
    EXPECT_EQ(text(*bytes), f.bytes) << f.key;
  }
  // lookup does no normalising: a missing leading slash, other letter case or a trailing slash is
  // a miss. Fallbacks belong to resolve_asset_request.
  for (const char* absent : {"/", "", "index.html", "/INDEX.HTML", "/assets/app.js/", "/assets/missing.js"}) {
    EXPECT_FALSE(t.lookup(absent)) << absent;
  }
}

TEST_F(AssetTableTest, IdenticalFilesShareOneBody) {
  auto t = table();
  // The icon, the PNG bytes and the language module each stand under two keys.
  EXPECT_EQ(t.body_count(), files_.size() - 3);
  EXPECT_EQ(t.find("/logo.png"), t.find("/fake.svg"));
  EXPECT_EQ(t.find("/favicon.ico"), t.find("/images/icons/32x32.ico"));
  EXPECT_EQ(t.find("/lang/de.js"), t.find("/lang/fr.js"));
  EXPECT_NE(t.find("/index.html"), t.find("/about.html"));
}

TEST_F(AssetTableTest, ChangingOneSharedFileLeavesTheOtherAlone) {
  // Index 6 shared its body with /favicon.ico at index 5. After packing again, each key must
  // return its own bytes.
  files_[6].bytes = kIco + "changed";
  auto repacked = asset_pack::pack(files_, {.quality = 5, .threads = 1});
  asset_pack::TableView view(repacked);
  auto t = view.table();
  EXPECT_EQ(text(*t.lookup("/favicon.ico")), kIco);
  EXPECT_EQ(text(*t.lookup("/images/icons/32x32.ico")), kIco + "changed");
}

TEST_F(AssetTableTest, CorruptBodyCountsAsNotFoundAndFallsThrough) {
  // Break the body of /about.html; the request must fall through to the start page.
  const auto body = *table().find("/about.html");
  auto& b = packed_.bodies[body];
  // Overwrites just this body's range, so the start page that the request falls back to stays
  // readable.
  for (std::uint64_t i = 0; i < b.length; ++i) packed_.blob[b.offset + i] = '\xFF';
  view_ = std::make_unique<asset_pack::TableView>(packed_);
  EXPECT_FALSE(table().lookup("/about.html"));
  // /about leads to /about.html, which no longer unpacks, and then to /about/index.html, which was
  // not packed, leaving /index.html.
  auto answer = resolve_asset_request(table(), "/about");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->key, "/index.html");
}

struct RequestCase {
  const char* path;
  const char* served_key;
  const char* type;
};

// SetUp runs again for each parameter, so every request meets a newly packed table.
class AssetRequestTest : public AssetTableTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(AssetRequestTest, ServesTheFirstTryFoundTypedByWhatIsServed) {
  const RequestCase& c = GetParam();
  auto answer = resolve_asset_request(table(), c.path);
  ASSERT_TRUE(answer) << c.path;
  EXPECT_EQ(answer->key, c.served_key) << c.path;
  EXPECT_EQ(answer->content_type, c.type) << c.path;
  // Every page of the app refuses to be framed; fonts may be read by the
  // extension frames, which have no origin; other files carry nothing.
  using Headers = std::vector<std::pair<std::string, std::string>>;
  const Headers page{{"Content-Security-Policy", "frame-ancestors 'none'"}};
  const Headers font{{"Access-Control-Allow-Origin", "*"}};
  const std::string type{c.type};
  // The header lists are compared whole, so an additional header on an answer fails the case too.
  EXPECT_EQ(answer->headers, type == "text/html" ? page : type == "font/woff2" ? font : Headers{}) << c.path;
  // served_key has to be a key in files_, as the iterator is dereferenced directly below.
  const auto& expected = std::find_if(files_.begin(), files_.end(), [&](auto& f) { return f.key == c.served_key; });
  EXPECT_EQ(text(answer->bytes), expected->bytes);
}

// For example, /docs misses as /docs and /docs.html, then hits /docs/index.html. /logo.png and
// /fake.svg hold the same PNG bytes but get different types, because the svg extension outranks
// the signature.
INSTANTIATE_TEST_SUITE_P(
    Tries, AssetRequestTest,
    ::testing::Values(
        // the root, with and without its slash
        RequestCase{"", "/index.html", "text/html"}, RequestCase{"/", "/index.html", "text/html"},
        // the path itself
        RequestCase{"/assets/app.js", "/assets/app.js", "text/javascript"},
        RequestCase{"/assets/app.css", "/assets/app.css", "text/css"},
        RequestCase{"/assets/app.js/", "/assets/app.js", "text/javascript"},
        // path + ".html", path + "/index.html"
        RequestCase{"/about", "/about.html", "text/html"}, RequestCase{"/docs", "/docs/index.html", "text/html"},
        RequestCase{"/docs/", "/docs/index.html", "text/html"},
        // the start page last; a missing script or style sheet is still HTML
        RequestCase{"/settings", "/index.html", "text/html"},
        RequestCase{"/assets/missing.js", "/index.html", "text/html"},
        RequestCase{"/assets/missing.css", "/index.html", "text/html"},
        // percent-decoding
        RequestCase{"/dir%20with%20space/f%C3%A9.txt", "/dir with space/f\xC3\xA9.txt", "text/plain"},
        RequestCase{"/assets/app%2Ejs", "/assets/app.js", "text/javascript"},
        // type rules: signature first, svg by its extension, unknown extension as HTML
        RequestCase{"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
        RequestCase{"/logo.png", "/logo.png", "image/png"}, RequestCase{"/icon.svg", "/icon.svg", "image/svg+xml"},
        RequestCase{"/fake.svg", "/fake.svg", "image/svg+xml"},
        RequestCase{"/data/x.json", "/data/x.json", "application/json"},
        RequestCase{"/assets/icons.woff2", "/assets/icons.woff2", "font/woff2"},
        RequestCase{"/.htaccess", "/.htaccess", "text/html"},
        RequestCase{"/weird.unknownext", "/weird.unknownext", "text/html"}));

TEST_F(AssetTableTest, FailsOnlyWhenTheStartPageIsMissing) {
  // Removes /index.html, the last fallback. /settings then has nothing left to try, while /about
  // still reaches /about.html.
  files_.erase(files_.begin());
  auto repacked = asset_pack::pack(files_, {.quality = 5, .threads = 1});
  asset_pack::TableView view(repacked);
  EXPECT_FALSE(resolve_asset_request(view.table(), "/settings"));
  EXPECT_TRUE(resolve_asset_request(view.table(), "/about"));
}

// Invalid sequences are replaced after decoding: %C3 alone becomes one U+FFFD, whereas %ED%A0%80
// becomes three, one per byte. A percent sign without two hex digits after it is kept as written.
TEST(PercentDecode, DecodesAndReplacesInvalidUtf8) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/plain", "/plain"},
      {"/a%20b", "/a b"},
      {"/%e2%82%ac", "/\xE2\x82\xAC"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/%C3", "/\xEF\xBF\xBD"},
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
      {"/100%", "/100%"},
      {"/%zz", "/%zz"},
      {"/%4", "/%4"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(PerfectHash, LargeKeySetsHaveNoCollisions) {
  std::vector<asset_pack::InputFile> files;
  // Each body is its own number in decimal, so a key that lands on another key's slot shows up as
  // wrong text.
  for (int i = 0; i < 3000; ++i) files.push_back({"/assets/chunk-" + std::to_string(i) + ".js", std::to_string(i)});
  auto packed = asset_pack::pack(files, {.quality = 1, .threads = 4});
  asset_pack::TableView view(packed);
  auto t = view.table();
  for (const auto& f : files) ASSERT_EQ(text(*t.lookup(f.key)), f.bytes) << f.key;
  // The packed numbers end at 2999. A perfect hash can send an unknown key to an occupied slot, so
  // lookup must also reject keys that were not packed.
  EXPECT_FALSE(t.lookup("/assets/chunk-3000.js"));
}

}  // namespace
