#pragma once

#include "Engine/DspSharedMemHostInterface.h"

#include <cstdint>

namespace Quorvane
{
// What the DSP takes as the address of PCM data: the byte offset of a
// pointer into the PCM pool of the current host interface. -1 for null, for
// a pointer outside the pool, without an interface, or for an offset an
// int32 cannot hold: a pointer is never narrowed.
inline int32_t GetPcmPoolOffset(const void* data)
{
    const DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    if (data == nullptr || host == nullptr || host->GetPcmPool() == nullptr)
        return -1;
    const auto base = reinterpret_cast<uintptr_t>(host->GetPcmPool());
    const auto address = reinterpret_cast<uintptr_t>(data);
    if (address < base || address - base >= host->GetPcmPoolLength() || address - base > INT32_MAX)
        return -1;
    return static_cast<int32_t>(address - base);
}
} // namespace Quorvane
