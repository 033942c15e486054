#pragma once

#include <cstdint>

namespace Quorvane
{
// The DSP's own cycle figures of its last tick, as its current status block
// reports them; the cost accounting reads nothing else of the DSP.
class DspCycleReport
{
  public:
    virtual ~DspCycleReport() = default;
    virtual uint32_t GetDspTotalCycles() const = 0;
    virtual uint32_t GetDspVoiceCycles() const = 0;
};
} // namespace Quorvane
