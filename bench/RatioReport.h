#pragma once

// Prints, after the table, each benchmark's time over its baseline's, both
// measured in the same run: a function names the baseline of a measured
// benchmark, or a list of ratios names both, and what is taken off the
// measured time first (such as an empty round trip).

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

    struct Ratio
    {
        std::string measured;
        std::string less; // empty for nothing
        std::string baseline;
    };

    explicit RatioReporter(BaselineOf baselineOf) : mBaselineOf(std::move(baselineOf)) {}
    explicit RatioReporter(std::vector<Ratio> ratios) : mRatios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            // With repetitions an aggregate stands for the run: the least
            // time where the benchmark computes it (a loaded machine only
            // ever adds), else the median.
            const int rank = run.run_type == Run::RT_Iteration ? 1
                             : run.aggregate_name == "median"  ? 2
                             : run.aggregate_name == "min"     ? 3
                                                               : 0;
            if (rank == 0)
                continue;
            const std::string name = run.run_name.str();
            if (mRanks[name] > rank)
                continue;
            if (mTimes.count(name) == 0)
                mOrder.push_back(name);
            mRanks[name] = rank;
            mTimes[name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Ratio& ratio : mRatios)
        {
            const auto measured = mTimes.find(ratio.measured);
            const auto less = mTimes.find(ratio.less);
            const auto baseline = mTimes.find(ratio.baseline);
            if (measured == mTimes.end() || baseline == mTimes.end() || baseline->second <= 0 ||
                (!ratio.less.empty() && less == mTimes.end()))
                continue;
            const double taken = ratio.less.empty() ? 0 : less->second;
            std::printf("ratio (%s%s%s) / %s: %.2f x\n", ratio.measured.c_str(),
                        ratio.less.empty() ? "" : " - ", ratio.less.c_str(), ratio.baseline.c_str(),
                        (measured->second - taken) / baseline->second);
        }
        for (const std::string& name : mOrder)
        {
            if (!mBaselineOf)
                break;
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
    std::vector<Ratio> mRatios;
    std::map<std::string, double> mTimes;
    std::map<std::string, int> mRanks;
    std::vector<std::string> mOrder;
};

// The least of the repetitions, as the aggregate "min".
inline double Least(const std::vector<double>& values)
{
    double least = values.empty() ? 0 : values.front();
    for (double value : values)
        least = value < least ? value : least;
    return least;
}

// The body of a main that reports the ratios.
template <class Ratios> int RunWithRatios(int argc, char** argv, Ratios ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
} // namespace Quorvane::Bench
