// Benchmarks read as ratios against a baseline measured in the same run: a
// console reporter that also keeps every benchmark's time per iteration (the
// median when the runs are repeated with --benchmark_repetitions), and the
// line that prints one ratio against its target.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

class BenchRatioReporter : public benchmark::ConsoleReporter {
 public:
  // Seconds per iteration, by benchmark function name.
  std::map<std::string, double> PerIteration;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const std::string& name = run.run_name.function_name;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") {
          PerIteration[name] = seconds;
          m_Medians.insert(name);
        }
      } else if (!m_Medians.contains(name)) {
        PerIteration[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints "<name> / <baseline> = <ratio> (target at most <target>)" when
  // both ran.
  void PrintRatio(const std::string& name, const std::string& baseline, double target) const {
    const auto b = PerIteration.find(baseline);
    const auto n = PerIteration.find(name);
    if (b == PerIteration.end() || n == PerIteration.end() || b->second <= 0) return;
    std::printf("%s / %s = %.2f (target at most %.2f)\n", name.c_str(), baseline.c_str(), n->second / b->second,
                target);
  }

 private:
  std::set<std::string> m_Medians;
};

// Runs the benchmarks the command line selects with the ratio reporter, then
// prints the ratio of Name to Baseline against its target.
inline int RunRatioBenchmarks(int& argc, char** argv, const std::string& name, const std::string& baseline,
                              double target) {
  benchmark::Initialize(&argc, argv);
  BenchRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintRatio(name, baseline, target);
  return 0;
}
