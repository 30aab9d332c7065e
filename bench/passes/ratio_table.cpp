/*
 * Stands between the benchmark library and its usual display: every call is forwarded, and one
 * time per benchmark name is noted on the way. After the run, print walks the names in the order
 * they first arrived and joins each of our times to its OpenCV partner by the shared stem.
 */
#include "ratio_table.h"

#include <iomanip>
#include <utility>

namespace {

double toMilliseconds(double time, benchmark::TimeUnit unit) {
  // The multiplier is the number of units in a second, so 2500000 ns becomes 2500000 x 1000 / 1e9
  // = 2.5 ms.
  return time * 1e3 / benchmark::GetTimeUnitMultiplier(unit);
}

constexpr std::string_view kOurs = "/ours";
constexpr std::string_view kOpenCV = "/opencv";

}  // namespace

RatioTable::RatioTable(std::unique_ptr<benchmark::BenchmarkReporter> display) : display_(std::move(display)) {}

bool RatioTable::ReportContext(const Context& context) { return display_->ReportContext(context); }

void RatioTable::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    // With repetitions the mean stands for the benchmark; otherwise its one run does.
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
    if (!single && !mean) continue;
    const std::string& name = run.run_name.function_name;
    // A name enters the order once; a later time for the same name replaces the earlier one
    // without adding a row.
    if (!milliseconds_.contains(name)) order_.push_back(name);
    milliseconds_[name] = toMilliseconds(run.GetAdjustedRealTime(), run.time_unit);
  }
  display_->ReportRuns(runs);
}

void RatioTable::Finalize() { display_->Finalize(); }

bool RatioTable::displaysText() const { return dynamic_cast<benchmark::ConsoleReporter*>(display_.get()) != nullptr; }

void RatioTable::print(std::ostream& out) const {
  out << "\nSpeed against OpenCV (ratio = OpenCV time / our time; above 1 we are faster)\n";
  out << std::left << std::setw(18) << "op" << std::setw(9) << "format" << std::setw(7) << "radius" << std::right
      << std::setw(11) << "ours ms" << std::setw(11) << "opencv ms" << std::setw(8) << "ratio"
      << "\n";
  for (const std::string& name : order_) {
    if (!name.ends_with(kOurs)) continue;
    const double ours = milliseconds_.at(name);
    const std::string stem = name.substr(0, name.size() - kOurs.size());  // op/format/rN
    // The partner may be absent, for instance when a filter selected only our side; the row then
    // ends after our time.
    const auto opencv = milliseconds_.find(stem + std::string(kOpenCV));
    const std::size_t firstSlash = stem.find('/');
    const std::size_t lastSlash = stem.rfind('/');
    // In blur/RGBA8/r3 the slashes are at 4 and 10, giving blur, RGBA8 and, after skipping the
    // slash and the r, 3.
    out << std::left << std::setw(18) << stem.substr(0, firstSlash) << std::setw(9)
        << stem.substr(firstSlash + 1, lastSlash - firstSlash - 1) << std::setw(7) << stem.substr(lastSlash + 2)
        << std::right << std::fixed << std::setprecision(2) << std::setw(11) << ours;
    if (opencv != milliseconds_.end()) {
      out << std::setw(11) << opencv->second << std::setw(8) << opencv->second / ours;
    }
    out << "\n";
  }
}
