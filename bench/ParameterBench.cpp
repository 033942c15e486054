// Clip/validate and value copies on the sub-rate path, each beside a plain
// baseline run in the same process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"

using namespace Quorvane;

namespace
{

// Gives 1024 inputs from -100 to 299, so some fall below the range 0 to 127, some inside it and
// some above: i = 0 gives -100, i = 1 gives 219. The count is a power of two, which lets the loops
// wrap their index with & 1023.
std::vector<int> Inputs()
{
    std::vector<int> v;
    for (int i = 0; i < 1024; ++i)
    {
        v.push_back((i * 7919) % 400 - 100);
    }
    return v;
}

void BM_BaselineClampInt(benchmark::State& state)
{
    auto const inputs = Inputs();
    size_t i = 0;
    for (auto _ : state)
    {
        int v = std::clamp(inputs[i++ & 1023], 0, 127);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_BaselineClampInt);

void BM_DescriptorClipValue(benchmark::State& state)
{
    IntegerParameterDescriptor const d("Bench", 0, 127, false);
    ParameterDescriptor const& base = d;
    auto const inputs = Inputs();
    size_t i = 0;
    for (auto _ : state)
    {
        // ClipValue changes its argument in place, so a new value is built from the input each
        // time, and that construction is part of the measured time.
        ParameterValue v(inputs[i++ & 1023]);
        base.ClipValue(v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_DescriptorClipValue);

void BM_DescriptorIsValidValue(benchmark::State& state)
{
    IntegerParameterDescriptor const d("Bench", 0, 127, false);
    ParameterDescriptor const& base = d;
    // The values are built before the loop, so only the check is timed.
    std::vector<ParameterValue> values;
    for (int n : Inputs())
    {
        values.emplace_back(n);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(base.IsValidValue(values[i++ & 1023]));
    }
}
BENCHMARK(BM_DescriptorIsValidValue);

void BM_BaselineStdStringCopy55(benchmark::State& state)
{
    std::string const text(55, 'a');
    for (auto _ : state)
    {
        // 55 characters exceed the small-string buffer of the common standard libraries, so each
        // copy allocates and frees.
        std::string copy(text);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BaselineStdStringCopy55);

void BM_ValueCopy(benchmark::State& state)
{
    ParameterValue source;
    // The source is chosen once, before timing. Lengths 55 and 56 lie on either side of the limit
    // for text stored in place.
    switch (state.range(0))
    {
    case 0:
        source = ParameterValue(42);
        break;
    case 1:
        source = ParameterValue(std::string(55, 'a'));
        break;
    default:
        source = ParameterValue(std::string(56, 'a'));
        break;
    }
    for (auto _ : state)
    {
        ParameterValue copy(source);
        // Passing the address makes the compiler treat the copy as used, so it cannot remove it.
        benchmark::DoNotOptimize(&copy);
    }
}
// 0: integer, 1: 55-character text in place, 2: 56-character text on the heap.
BENCHMARK(BM_ValueCopy)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
