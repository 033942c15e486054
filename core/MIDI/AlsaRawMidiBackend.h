/*
 * Walk the cards from -1 with NextCard, open a control for each, walk its devices from -1, query
 * them, then close the control.
 */
#pragma once

#include "MIDI/RawMidiBackend.h"

namespace Quorvane
{
// The raw-MIDI calls of libasound.
class AlsaRawMidiBackend : public RawMidiBackend
{
  public:
    bool NextCard(int& card) override;
    void* OpenControl(int card) override;
    void CloseControl(void* control) override;
    bool NextDevice(void* control, int& device) override;
    bool GetInfo(void* control, int device, bool input, int subdevice, Info& info) override;
    std::unique_ptr<RawMidiPort> Open(const std::string& portId, bool input) override;
};
} // namespace Quorvane
