#pragma once

#include "Engine/SubRateInterfaces.h"

#include <atomic>

namespace Quorvane
{
// The MIDI steps of the slice over the MIDI subsystem: clock sync, active
// sensing of "External MIDI" and the test for external devices.
class SubRateMidiSteps : public SubRateMidi
{
  public:
    void ProcessSync() override;
    void ProcessActiveSensing() override;
    bool IsExternalDevice(const MidiInputDevice* device) override;
    bool IsVirtualInputPort(const MidiInputDevice* device) override;

    // The first "Virtual Raw MIDI" port, set at start-up.
    void SetVirtualInputPort(const MidiInputDevice* device) { mVirtualPort.store(device); }

  private:
    std::atomic<const MidiInputDevice*> mVirtualPort{nullptr};
};
} // namespace Quorvane
