#pragma once

#include "MIDI/MidiMessage.h"

#include <cstdint>

namespace Quorvane
{
struct MidiMessageContext;
class Performance;

// The base of the product's MIDI router: the engine hands it every incoming
// message sorted by kind. It remembers the notes it passed on to "External
// MIDI" under the key that caused them, so that releasing the key releases
// them too. The record is a fixed table: the router runs on the sub-rate
// thread, which never allocates.
class MidiRouterBase
{
  public:
    struct SentNote
    {
        uint8_t note;
        int32_t channel; // 0..15
    };

    // More keys than a keybed and a sustain of echoes can hold at once; when
    // full, the oldest echo is released to make room.
    static constexpr int kMaxSentNotes = 256;

    virtual ~MidiRouterBase() = default;

    // Each true when the router took the message: the performance's tracks
    // then do not see it.
    virtual bool HandleNoteOnMessage(const MidiMessageContext& context, const MidiMessage& message,
                                     Performance* performance) = 0;
    virtual bool HandleNoteOffMessage(const MidiMessageContext& context, const MidiMessage& message,
                                      Performance* performance) = 0;
    virtual bool HandlePitchWheelMessage(const MidiMessageContext& context, const MidiMessage& message,
                                         Performance* performance) = 0;
    virtual bool HandleControllerMessage(const MidiMessageContext& context, const MidiMessage& message,
                                         Performance* performance) = 0;
    virtual void HandleProgramChangeMessage(const MidiMessage& message) = 0;
    virtual bool HandleChannelPressureMessage(const MidiMessageContext& context, const MidiMessage& message,
                                              Performance* performance) = 0;
    virtual bool HandlePolyAfterMessage(const MidiMessageContext& context, const MidiMessage& message,
                                        Performance* performance) = 0;
    virtual int HandleSysExMessage(const MidiMessageContext& context, const MidiMessage& message);

    void AddSentNote(uint8_t key, uint8_t note, int channel);
    // On a note-off from the instrument's own side while the performance is
    // active: note-offs for everything sent under the note-off's note.
    void SendNoteOffForSentNote(const MidiMessageContext& context, const MidiMessage& message,
                                Performance* performance);

    int CountSentNotes(uint8_t key) const;
    int GetNumSentNotes() const { return mNumSentNotes; }

  protected:
    // Whether the performance's sound-transition state is Active. Asked of
    // the derived router until the performance answers it itself.
    virtual bool IsPerformanceActive(const Performance* performance) const = 0;

  private:
    struct Entry
    {
        uint8_t key;
        SentNote sent;
    };
    static void SendNoteOff(const SentNote& sent, int velocity);

    // Not locked: only the sub-rate thread's MIDI dispatch touches it. In
    // the order the notes were sent.
    Entry mSentNotes[kMaxSentNotes] = {};
    int mNumSentNotes = 0;
};
} // namespace Quorvane
