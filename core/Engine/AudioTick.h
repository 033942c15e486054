#pragma once

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// The control-rate tick the host computes next, one ahead of the DSP's tick.
// Ticks wrap, so they are only ever compared by signed 32-bit difference.
struct AudioTick
{
    // Written only by the sub-rate thread; read by any.
    static std::atomic<int32_t> sCurrent;

    // a - b >= 0: a is not earlier than b.
    static int32_t Difference(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    }
    static bool IsReached(int32_t tick, int32_t target) { return Difference(tick, target) >= 0; }
};
} // namespace Quorvane
