#pragma once

// Prints, after the table, each benchmark's time over its baseline's, both
// measured in the same run: pairs of (measured, baseline) names, or a
// function that names the baseline of a measured benchmark.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Quorvane::Bench
{
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    // The baseline's name for a measured run's name, empty for none.
    using BaselineOf = std::function<std::string(const std::string&)>;

    explicit RatioReporter(BaselineOf baselineOf) : mBaselineOf(std::move(baselineOf)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            // With repetitions the median stands for the run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && mMedians.count(name) != 0)
                continue;
            if (run.run_type == Run::RT_Aggregate)
                mMedians[name] = true;
            if (mTimes.count(name) == 0)
                mOrder.push_back(name);
            mTimes[name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const std::string& name : mOrder)
        {
            const std::string baseline = mBaselineOf(name);
            const auto found = mTimes.find(baseline);
            if (baseline.empty() || found == mTimes.end() || found->second <= 0)
                continue;
            std::printf("ratio %s / %s: %.2f x\n", name.c_str(), baseline.c_str(),
                        mTimes[name] / found->second);
        }
        std::fflush(stdout);
    }

  private:
    BaselineOf mBaselineOf;
    std::map<std::string, double> mTimes;
    std::map<std::string, bool> mMedians;
    std::vector<std::string> mOrder;
};

// The body of a main that reports the ratios.
inline int RunWithRatios(int argc, char** argv, RatioReporter::BaselineOf baselineOf)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(baselineOf));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
} // namespace Quorvane::Bench
