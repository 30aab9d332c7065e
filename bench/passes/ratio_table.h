// A reporter that passes every run on to the normal display and keeps the times, so that the
// pairs <op>/<format>/r<radius>/ours and .../opencv can be printed side by side at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class RatioTable : public benchmark::BenchmarkReporter {
 public:
  explicit RatioTable(std::unique_ptr<benchmark::BenchmarkReporter> display);

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // Whether the display is the human-readable console (not JSON or CSV).
  bool displaysText() const;
  // One row per pair: times in milliseconds and OpenCV's time divided by ours.
  void print(std::ostream& out) const;

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  std::map<std::string, double> milliseconds_;  // by benchmark name
  std::vector<std::string> order_;              // names in the order they ran
};
