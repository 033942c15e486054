#pragma once

#include <cstdint>

namespace Quorvane
{
// The tones sounding per busbar of each manual (lower first): the load of
// the drawbar ladder. Written by the key, read by the drawbars.
struct JexBelvontaineBusbarToneCounter
{
    static constexpr int kNumBusbars = 5;
    struct Manual
    {
        int32_t counts[kNumBusbars];
    };
    Manual manuals[2];
};
static_assert(sizeof(JexBelvontaineBusbarToneCounter) == 40);
} // namespace Quorvane
