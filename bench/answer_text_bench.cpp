// The host's part of a bridge answer: turning a command's value into the JSON
// text the page parses, for a file's contents of 1 KiB, 64 KiB and 1 MiB,
// against the library's own dump() and against copying the bytes once.
#include <cstring>
#include <string>

#include "answer_text.h"
#include "ratio_reporter.h"

namespace {

// Text as a source file has it: mostly ASCII, with quotes, newlines and tabs.
std::string contents(std::size_t size) {
  const std::string line = "\tconst label = \"caf\xc3\xa9 \\\\ x\"; // r\xc3\xa9sum\xc3\xa9\n";
  std::string out;
  while (out.size() < size) out += line;
  out.resize(size);
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
  if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  return out;
}

void BM_AnswerText(benchmark::State& state) {
  const nlohmann::ordered_json value = contents(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(app_lib::answer_text(value));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_LibraryDump(benchmark::State& state) {
  const nlohmann::ordered_json value = contents(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CopyBytes(benchmark::State& state) {
  const std::string text = contents(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(std::string(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_AnswerText)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_LibraryDump)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_CopyBytes)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_AnswerText/1024", "BM_LibraryDump/1024"},
                          {"BM_AnswerText/65536", "BM_LibraryDump/65536"},
                          {"BM_AnswerText/1048576", "BM_LibraryDump/1048576"},
                          {"BM_AnswerText/1024", "BM_CopyBytes/1024"},
                          {"BM_AnswerText/65536", "BM_CopyBytes/65536"},
                          {"BM_AnswerText/1048576", "BM_CopyBytes/1048576"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
