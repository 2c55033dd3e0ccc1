// Asset serving against its baselines: a plain Brotli decode of the same body,
// a memcpy of the raw bytes, and a hash-map lookup.
#include <brotli/decode.h>

#include <cstring>
#include <unordered_map>

#include "assets/allocator_tuning.h"
#include "assets/asset_request.h"
#include "ratio_reporter.h"

namespace {

using app_lib::assets::embedded_assets;

// Picks the ".js" key whose decoded body is largest; the strict comparison keeps the first of
// equals. It returns an empty string if no script has any bytes, so the benchmarks rely on the
// table holding at least one.
std::string largest_script() {
  std::string best;
  std::size_t best_size = 0;
  for (auto key : embedded_assets().keys()) {
    if (!key.ends_with(".js")) continue;
    const auto size = embedded_assets().lookup(key)->size();
    if (size > best_size) best = std::string(key), best_size = size;
  }
  return best;
}

// The search looks up every script, so its result is kept. main asks for it before any benchmark
// runs, which keeps the search out of the timings.
const std::string& script_key() {
  static const std::string key = largest_script();
  return key;
}

void BM_LookupAndDecompress(benchmark::State& state) {
  const std::string& key = script_key();
  for (auto _ : state) {
    auto bytes = embedded_assets().lookup(key);
    benchmark::DoNotOptimize(bytes->data());
  }
  // Counts decoded bytes rather than compressed ones, so the throughput can be set beside the
  // plain decode's. This extra lookup runs after the timed loop.
  state.SetBytesProcessed(state.iterations() * embedded_assets().lookup(key)->size());
}

void BM_ServeRequest(benchmark::State& state) {
  const std::string& key = script_key();
  for (auto _ : state) {
    auto answer = app_lib::assets::resolve_asset_request(embedded_assets(), key);
    benchmark::DoNotOptimize(answer->bytes.data());
  }
}

// The output buffer is made once and reused, so this baseline times decoding without any
// allocation of its own for the result.
void BM_PlainBrotliDecode(benchmark::State& state) {
  const auto [data, size] = *embedded_assets().compressed(script_key());
  const std::size_t raw = embedded_assets().lookup(script_key())->size();
  std::vector<std::uint8_t> out(raw);
  for (auto _ : state) {
    // Reset on each pass because the decoder takes the buffer's capacity through this variable and
    // writes the decoded length back to it.
    std::size_t out_size = raw;
    BrotliDecoderDecompress(size, data, &out_size, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * raw);
}

// Like-for-like: every answer needs bytes of its own, so the baseline also
// decodes into a new buffer each time.
void BM_PlainBrotliDecodeFresh(benchmark::State& state) {
  const auto [data, size] = *embedded_assets().compressed(script_key());
  const std::size_t raw = embedded_assets().lookup(script_key())->size();
  for (auto _ : state) {
    // The vector is allocated and zero-filled inside the loop, so both costs count towards this
    // baseline.
    std::vector<std::uint8_t> out(raw);
    std::size_t out_size = raw;
    BrotliDecoderDecompress(size, data, &out_size, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * raw);
}

// Copies bytes decoded before the loop into a new vector each time, so allocation and zero-filling
// are timed along with the copy.
void BM_MemcpyRaw(benchmark::State& state) {
  const auto raw = *embedded_assets().lookup(script_key());
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(raw.size());
    std::memcpy(copy.data(), raw.data(), raw.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * raw.size());
}

// Cycles through all the keys in table order. The index arithmetic is the same in the map's loop,
// so it weighs equally on both sides of their ratio.
void BM_TableFind(benchmark::State& state) {
  const auto keys = embedded_assets().keys();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(embedded_assets().find(keys[i++ % keys.size()]));
  }
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const auto keys = embedded_assets().keys();
  std::unordered_map<std::string_view, std::uint32_t> map;
  // Filled before timing, with the values the table's own find gives, so both lookups answer the
  // same question.
  for (auto k : keys) map[k] = *embedded_assets().find(k);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(keys[i++ % keys.size()]));
  }
}

BENCHMARK(BM_LookupAndDecompress);
BENCHMARK(BM_ServeRequest);
BENCHMARK(BM_PlainBrotliDecode);
BENCHMARK(BM_PlainBrotliDecodeFresh);
BENCHMARK(BM_MemcpyRaw);
BENCHMARK(BM_TableFind);
BENCHMARK(BM_UnorderedMapFind);

}  // namespace

int main(int argc, char** argv) {
  // The program tunes its allocator the same way at start.
  app_lib::assets::tune_allocator_for_asset_serving();
  benchmark::Initialize(&argc, argv);
  std::printf("largest script: %s\n", script_key().c_str());
  // Names must match the registered benchmarks exactly, since the reporter silently skips a pair
  // when either name has no recorded time.
  RatioReporter reporter({{"BM_LookupAndDecompress", "BM_PlainBrotliDecodeFresh"},
                          {"BM_LookupAndDecompress", "BM_PlainBrotliDecode"},
                          {"BM_LookupAndDecompress", "BM_MemcpyRaw"},
                          {"BM_ServeRequest", "BM_PlainBrotliDecode"},
                          {"BM_TableFind", "BM_UnorderedMapFind"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
