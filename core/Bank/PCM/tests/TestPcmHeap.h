#pragma once

#include "Util/DynamicHeap.h"

#include <cstddef>

namespace Quorvane::BankPcmTests
{
// The PCM heap over a pool of the process's own, set up once; tests and
// fuzz targets share it.
inline PcmDynamicHeap* PcmHeap()
{
    static PcmDynamicHeap* heap = []
    {
        constexpr std::size_t kPoolBytes = 8 << 20;
        alignas(16) static char pool[kPoolBytes];
        PcmDynamicHeap* instance = PcmDynamicHeap::GetInstance();
        if (!instance->IsInitialized())
            instance->Initialize(pool, kPoolBytes);
        return instance;
    }();
    return heap;
}
} // namespace Quorvane::BankPcmTests
