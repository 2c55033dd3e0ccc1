// Prints, after the usual table, each benchmark's time as a ratio of its
// baseline, so results read the same on fast and slow machines.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // pairs of (measured, baseline) benchmark names
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") {
        times_[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
            r.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %-36s %8s\n", "measured", "baseline", "ratio");
    for (const auto& [measured, baseline] : pairs_) {
      if (!times_.count(measured) || !times_.count(baseline)) continue;
      std::printf("%-44s %-36s %7.2fx\n", measured.c_str(), baseline.c_str(), times_[measured] / times_[baseline]);
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> times_;
};
