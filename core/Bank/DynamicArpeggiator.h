#pragma once

#include "Bank/DynamicArpeggiator.pb.h"
#include "Object/ServerObject.h"
#include "Storage/StorableServerObject.h"

namespace Quorvane
{
class MidiInputDevice;
class MidiMessage;

// A track's arpeggiator slot "Arpeggiator". Until the arpeggiator exists
// the slot is always off: it passes every message on and holds no key.
class DynamicArpeggiator
    : public StorableServerObject<TavuProtocolMessage::DynamicArpeggiator, ServerObject, true>
{
  public:
    explicit DynamicArpeggiator(const char* name = "Arpeggiator") : StorableServerObject(name) {}

    void Initialize() {}
    void Activate() {}
    void Deactivate() {}
    void ProcessSubRate() {}
    void Panic() {}
    void HandleChannelValuesFilterChange() {}
    // True when the message goes on to the track's sounding data.
    bool HandleMidiMessage(const MidiInputDevice* /*device*/, const MidiMessage& /*message*/) { return true; }
    bool IsRunning() const { return false; }
    bool AreAllKeysAndPedalsReleased() const { return false; }

    void Store(TavuProtocolMessage::DynamicArpeggiator& /*message*/) const override {}
    void Recall(const TavuProtocolMessage::DynamicArpeggiator& /*message*/) override {}
};
} // namespace Quorvane
