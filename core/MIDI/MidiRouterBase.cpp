/*
 * Keeps the table of notes echoed to the external MIDI group and releases them again. AddSentNote
 * appends an entry under the key that caused it, and SendNoteOffForSentNote later sends a note-off
 * for each entry of that key and closes the gaps. Entries stay in sending order, so index 0 is the
 * oldest, which AddSentNote relies on when the table is full.
 */
#include "MIDI/MidiRouterBase.h"

#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"
#include "MIDI/MidiMessageContext.h"

#include <algorithm>

namespace Quorvane
{
int MidiRouterBase::HandleSysExMessage(const MidiMessageContext&, const MidiMessage&)
{
    return 0;
}

void MidiRouterBase::SendNoteOff(const SentNote& sent, int velocity)
{
    MidiDeviceGroup* external = MidiEngineServices::GetExternalGroup();
    // Without an external group nothing is sent, yet the callers still drop their entries.
    if (external == nullptr)
        return;
    const uint8_t bytes[3] = {static_cast<uint8_t>(0x80 | std::clamp(sent.channel, 0, 15)),
                              static_cast<uint8_t>(sent.note & 0x7F),
                              static_cast<uint8_t>(std::clamp(velocity, 0, 127))};
    external->SendMessage(MidiMessage(bytes, 3));
}

void MidiRouterBase::AddSentNote(uint8_t key, uint8_t note, int channel)
{
    if (mNumSentNotes == kMaxSentNotes)
    {
        SendNoteOff(mSentNotes[0].sent, 0);
        std::copy(mSentNotes + 1, mSentNotes + mNumSentNotes, mSentNotes);
        --mNumSentNotes;
    }
    mSentNotes[mNumSentNotes++] = Entry{key, SentNote{note, channel}};
}

int MidiRouterBase::CountSentNotes(uint8_t key) const
{
    return static_cast<int>(std::count_if(mSentNotes, mSentNotes + mNumSentNotes,
                                          [key](const Entry& entry) { return entry.key == key; }));
}

void MidiRouterBase::SendNoteOffForSentNote(const MidiMessageContext& context, const MidiMessage& message,
                                            Performance* performance)
{
    if (context.origin != MidiMessageContext::Internal || !IsPerformanceActive(performance))
        return;
    const uint8_t key = static_cast<uint8_t>(message.GetNoteNumber());
    // Compacts in place while sending: with keys 60, 64, 60 stored, releasing 60 sends two
    // note-offs and moves 64 to index 0.
    int kept = 0;
    for (int i = 0; i < mNumSentNotes; ++i)
    {
        if (mSentNotes[i].key == key)
            SendNoteOff(mSentNotes[i].sent, context.receivedVelocity);
        else
            mSentNotes[kept++] = mSentNotes[i];
    }
    mNumSentNotes = kept;
}
} // namespace Quorvane
