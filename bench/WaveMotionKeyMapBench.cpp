// The wave-motion key-map look-up of a note-on over 88 keys of 8 velocity
// nodes each, beside a binary search of one sorted array of the same nodes
// (key, velocity) in the same run.
#include <benchmark/benchmark.h>

#include "Bank/PCM/WaveMotionKeyMapList.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace Quorvane;

namespace
{
constexpr int kFirstKey = 21;
constexpr int kKeys = 88;
constexpr int kNodes = 8;

int NodeVelocity(int n)
{
    return 16 * n + 15; // 15, 31, ... 127
}

// The note and velocity of look-up i: every key and velocity in turn.
int32_t Pitch(int i)
{
    return ((kFirstKey + (i * 37) % kKeys) - 69) * 65536 + (i % 7) * 9000;
}

int Velocity(int i)
{
    return 1 + (i * 53) % 127;
}

void BM_KeyMapRectSoundInfo(benchmark::State& state)
{
    WaveMotionKeyMapList list;
    for (int k = 0; k < kKeys; ++k)
        for (int n = 0; n < kNodes; ++n)
            list.SetData(k * kNodes + n, kFirstKey + k, NodeVelocity(n), true, true);
    int i = 0;
    for (auto _ : state)
    {
        WaveMotionKeyMapList::RectSoundInfo info;
        list.GetRectSoundInfo(info, Pitch(i), Velocity(i), true);
        benchmark::DoNotOptimize(info);
        ++i;
    }
}
BENCHMARK(BM_KeyMapRectSoundInfo);

// Baseline: the nodes as one sorted array of (key, velocity), searched
// twice (lower and upper key's brackets).
void BM_SortedArrayBinarySearch(benchmark::State& state)
{
    std::vector<int32_t> nodes;
    for (int k = 0; k < kKeys; ++k)
        for (int n = 0; n < kNodes; ++n)
            nodes.push_back((kFirstKey + k) << 8 | NodeVelocity(n));
    int i = 0;
    for (auto _ : state)
    {
        const int key = std::clamp(Pitch(i) / 65536 + 69, 0, 127);
        const int velocity = Velocity(i);
        const auto lower = std::upper_bound(nodes.begin(), nodes.end(), key << 8 | velocity);
        const auto upper = std::upper_bound(nodes.begin(), nodes.end(), (key + 1) << 8 | velocity);
        benchmark::DoNotOptimize(lower);
        benchmark::DoNotOptimize(upper);
        ++i;
    }
}
BENCHMARK(BM_SortedArrayBinarySearch);
} // namespace

BENCHMARK_MAIN();
