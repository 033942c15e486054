#include "MIDI/MidiRouterBase.h"

#include "Engine/SubRateInterfaces.h"
#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"

#include <algorithm>

namespace Quorvane
{
int MidiRouterBase::HandleSysExMessage(const MidiMessageContext&, const MidiMessage&)
{
    return 0;
}

void MidiRouterBase::AddSentNote(uint8_t key, uint8_t note, int channel)
{
    // A multimap inserts equal keys after the ones present, keeping their order.
    mSentNotes.emplace(key, SentNote{note, channel});
}

void MidiRouterBase::SendNoteOffForSentNote(const MidiMessageContext& context, const MidiMessage& message,
                                            Performance* performance)
{
    if (context.origin != MidiMessageContext::Internal || !IsPerformanceActive(performance))
        return;
    const uint8_t key = static_cast<uint8_t>(message.GetNoteNumber());
    auto range = mSentNotes.equal_range(key);
    MidiDeviceGroup* external = MidiEngineServices::GetExternalGroup();
    for (auto it = range.first; it != range.second; ++it)
    {
        const uint8_t bytes[3] = {static_cast<uint8_t>(0x80 | std::clamp(it->second.channel, 0, 15)),
                                  static_cast<uint8_t>(it->second.note & 0x7F),
                                  static_cast<uint8_t>(std::clamp(context.receivedVelocity, 0, 127))};
        if (external != nullptr)
            external->SendMessage(MidiMessage(bytes, 3));
    }
    mSentNotes.erase(range.first, range.second);
}
} // namespace Quorvane
