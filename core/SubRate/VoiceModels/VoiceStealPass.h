#pragma once

#include <cstdint>

namespace Quorvane
{
// Which pass of a steal takes a note cluster, and with which steal mode (the
// weight of its level estimate). Kept apart from the pool so the rule can be
// read and checked on its own.
namespace VoiceStealPass
{
enum Pass
{
    PassA,
    PassB,
    PassC,
    PassD
};

// Notes of a drum track younger than this survive the first passes.
constexpr float kDrumProtectionTicks = 1500.0f;

struct ClusterFacts
{
    bool sympathetic = false;
    int holding = 0; // TimbreVoiceAllocator::ClusterHoldingState
    bool drum = false;
    int32_t ageTicks = 0;
    // The only cluster on its allocator's lowest sounding note.
    bool lastLowest = false;
};

// The steal mode with which the pass takes the cluster, or -1 to leave it.
int ModeFor(Pass pass, const ClusterFacts& facts);
} // namespace VoiceStealPass
} // namespace Quorvane
