// The main of a benchmark program whose results come in pairs: the console
// output, then the ours / peer time ratio of each pair measured in this run.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

struct RatioPair {
  const char* label;
  const char* ours;  // benchmark names as reported
  const char* peer;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::vector<RatioPair> pairs, const char* footer) : pairs_(std::move(pairs)), footer_(footer) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the pair is compared by its medians, not its last runs.
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        if (!medians_.count(run.benchmark_name())) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      } else if (run.aggregate_name == "median") {
        medians_.insert(run.run_name.str());
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %10s %10s %8s\n", "path", "ours", "peer", "ratio");
    for (const auto& p : pairs_) {
      auto a = times_.find(p.ours), b = times_.find(p.peer);
      if (a == times_.end() || b == times_.end()) continue;
      std::printf("%-24s %10.3f %10.3f %8.2f\n", p.label, a->second, b->second, a->second / b->second);
    }
    if (footer_) std::printf("%s\n", footer_);
  }

 private:
  std::vector<RatioPair> pairs_;
  const char* footer_;
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

inline int RunBenchmarksWithRatios(int argc, char** argv, std::vector<RatioPair> pairs,
                                   const char* footer = nullptr) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(pairs), footer);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
