#pragma once

#include <cstdint>
#include <string>

namespace Quorvane
{
enum class SmpteTimecodeType : int
{
    Fps24 = 0,
    Fps25 = 1,
    Fps30Drop = 2,
    Fps30 = 3
};

enum class MidiMachineControlCommand : int
{
    Stop = 1,
    Play = 2,
    DeferredPlay = 3,
    FastForward = 4,
    Rewind = 5,
    RecordStart = 6,
    RecordStop = 7,
    Pause = 9
};

// One MIDI message as a value. Up to 4 bytes live inline, so channel,
// system-common and real-time messages never touch the heap; longer ones own
// a heap block. While the bytes are on the heap the inline bytes are zero, so
// the note and channel accessors (which read the inline bytes) see no
// channel message.
class MidiMessage
{
  public:
    MidiMessage() noexcept : mData(mInline) {}
    MidiMessage(const void* data, int size);
    // Parses one message from a byte stream; a first byte below 0x80 uses
    // lastStatus as running status. used tells how many input bytes the
    // message took: one less than its size under running status, 0 when
    // nothing could be parsed.
    MidiMessage(const void* data, int maxBytes, int& used, unsigned char lastStatus);
    MidiMessage(const MidiMessage& other);
    MidiMessage(MidiMessage&& other) noexcept;
    MidiMessage& operator=(const MidiMessage& other);
    MidiMessage& operator=(MidiMessage&& other) noexcept;
    ~MidiMessage();

    const uint8_t* GetRawData() const { return mData; }
    int GetRawDataSize() const { return mSize; }
    bool IsEmpty() const { return mSize <= 0; }
    bool IsHeapAllocated() const { return mData != mInline; }
    // Byte 0 of the inline bytes: 0 for an empty or heap-held message.
    uint8_t GetStatusByte() const { return mInline[0]; }
    bool operator==(const MidiMessage& other) const;
    bool operator!=(const MidiMessage& other) const { return !(*this == other); }

    // Channels count from 1 and are clamped to 1..16.
    static MidiMessage NoteOn(int channel, int note, unsigned char velocity);
    static MidiMessage NoteOff(int channel, int note, unsigned char velocity);
    static MidiMessage ControlChange(int channel, int controller, int value);
    static MidiMessage CreateSysExMessage(const unsigned char* payload, int length);

    static MidiMessage EndOfTrack();
    static MidiMessage TempoMetaEvent(int microsecondsPerQuarterNote);
    static MidiMessage TimeSignatureMetaEvent(int numerator, int denominator);
    static MidiMessage MidiChannelMetaEvent(int channel);
    static MidiMessage FullFrame(int hours, int minutes, int seconds, int frames, SmpteTimecodeType type);
    static MidiMessage MidiMachineControl(MidiMachineControlCommand command);
    static MidiMessage MidiMachineControlGoto(int hours, int minutes, int seconds, int frames);

    bool IsNoteOn() const { return (mInline[0] & 0xF0) == 0x90 && mInline[2] != 0; }
    // A note-off or a note-on with velocity 0.
    bool IsNoteOff() const
    {
        return (mInline[0] & 0xF0) == 0x80 || ((mInline[0] & 0xF0) == 0x90 && mInline[2] == 0);
    }
    bool IsNoteOnOrOff() const { return (mInline[0] & 0xE0) == 0x80; }
    bool IsController() const { return (mInline[0] & 0xF0) == 0xB0; }
    bool IsPitchWheel() const { return (mInline[0] & 0xF0) == 0xE0; }
    bool IsChannelMessage() const { return mInline[0] >= 0x80 && mInline[0] < 0xF0; }
    // Channel index 0..15, -1 for no channel message.
    int GetChannelIndex() const { return IsChannelMessage() ? (mInline[0] & 0x0F) : -1; }
    int GetNoteNumber() const { return mInline[1]; }
    int GetControllerNumber() const { return mInline[1]; }
    int GetControllerValue() const { return mInline[2]; }

    int GetVelocity(bool noteOnZeroAsNoteOffVelocity) const;
    void SetVelocity(unsigned char velocity);
    // Any integer, clamped to 0..127.
    void SetIntegerVelocity(int velocity);
    MidiMessage WithVelocity(unsigned char velocity) const;
    MidiMessage Transposed(int semitones) const;
    MidiMessage WithChannelIndex(int channelIndex) const;
    // What a fading performance still passes to its sounds.
    bool ShouldHandleWhenDying() const;

    // Standard-MIDI-file meta events.
    int GetMetaEventType() const;
    int GetMetaEventLength() const;
    const uint8_t* GetMetaEventData() const;
    bool IsTrackMetaEvent() const;
    bool IsEndOfTrackMetaEvent() const;
    bool IsTextMetaEvent() const;
    bool IsTrackNameEvent() const;
    bool IsTempoMetaEvent() const;
    bool IsTimeSignatureMetaEvent() const;
    bool IsKeySignatureMetaEvent() const;
    bool IsMidiChannelMetaEvent() const;
    std::string GetTextFromTextMetaEvent() const;
    double GetTempoSecondsPerQuarterNote() const;
    double GetTempoMetaEventTickLength(short timeFormat) const;
    void GetTimeSignatureInfo(int& numerator, int& denominator) const;
    int GetKeySignatureNumberOfSharpsOrFlats() const;
    int GetMidiChannelMetaEventChannel() const;

    // MIDI time code and machine control.
    bool IsFullFrame() const;
    void GetFullFrameParameters(int& hours, int& minutes, int& seconds, int& frames,
                                SmpteTimecodeType& type) const;
    bool IsMidiMachineControlMessage() const;
    MidiMachineControlCommand GetMidiMachineControlCommand() const;
    bool IsMidiMachineControlGoto(int& hours, int& minutes, int& seconds, int& frames) const;

    // The length of a message by its status byte (0x80..0xFF); 0 below 0x80.
    static int GetMessageLengthFromStatus(unsigned char status)
    {
        return status < 0x80 ? 0 : sLengthTable[status - 0x80];
    }

    static std::string GetMidiNoteName(int note, bool useSharps, bool includeOctave, int octaveForMiddleC);
    static std::string GetGMInstrumentName(int program);
    static std::string GetGMInstrumentBankName(int bank);
    static std::string GetRhythmInstrumentName(int note);
    static std::string GetControllerName(int controller);

  private:
    void Assign(const void* data, int size);
    void Free();
    // Stores the bytes on the heap whatever their number.
    void AssignToHeap(const uint8_t* data, int size);
    const uint8_t* MetaData(int& length) const;

    uint8_t* mData;
    int32_t mSize = 0;
    uint8_t mInline[4] = {0, 0, 0, 0};

    static const uint8_t sLengthTable[128];
};
} // namespace Quorvane
