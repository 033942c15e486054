/*
 * Stores one MIDI message and builds, parses and edits it. Assign keeps up to four bytes in
 * mInline and puts longer data in a heap block, while SysEx and 0xFF messages parsed from a stream
 * go to the heap at any length; mData points at the storage in use. Free, Assign and AssignToHeap
 * keep pointer, size and inline bytes in step. The note, controller, meta and time-code factories
 * fill a byte array and go through Assign.
 */
#include "MIDI/MidiMessage.h"

#include <algorithm>
#include <cstring>

namespace Quorvane
{
namespace
{
// Channels count from 1 here but from 0 in the status byte, and are clamped: base 0x90 gives 0x92
// for channel 3 and 0x9F for channel 20.
uint8_t ClampChannelStatus(uint8_t base, int channel)
{
    return static_cast<uint8_t>(base | (std::clamp(channel, 1, 16) - 1));
}

// Variable-length quantity of up to 6 bytes; count is its length in bytes.
int64_t ReadVariableLength(const uint8_t* data, int available, int& count)
{
    int64_t value = 0;
    count = 0;
    while (count < available && count < 6)
    {
        const uint8_t byte = data[count++];
        // Seven bits per byte, highest first; a set top bit means that more follow. 0x81 0x48
        // gives (1 << 7) | 72 = 200 with count 2.
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}
} // namespace

// Lengths include the status byte. 0xF0 and 0xFF have no fixed length, and the parsing constructor
// handles both before it looks one up.
const uint8_t MidiMessage::sLengthTable[128] = {
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, // 0x80 note off
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, // 0x90 note on
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, // 0xA0 polyphonic aftertouch
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, // 0xB0 control change
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0xC0 program change
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 0xD0 channel aftertouch
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, // 0xE0 pitch bend
    1, 2, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 0xF0 system
};

MidiMessage::MidiMessage(const void* data, int size) : mData(mInline)
{
    // mData must already point at mInline, because Assign starts with Free, which asks whether a
    // heap block is held.
    Assign(data, size);
}

// Reads one message from a stream and reports in used how many input bytes it took. A first byte
// below 0x80 means running status: lastStatus stands in for the missing byte. Without input, or
// without a usable lastStatus, the message stays empty and used is 0.
MidiMessage::MidiMessage(const void* data, int maxBytes, int& used, unsigned char lastStatus) : mData(mInline)
{
    used = 0;
    if (data == nullptr || maxBytes <= 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint8_t status = in[0];
    int available = maxBytes;
    if (status >= 0x80)
    {
        ++in;
        --available;
    }
    else
    {
        if (lastStatus < 0x80)
            return;
        status = lastStatus;
        // Makes up for the status byte that mSize counts but the input did not hold: with
        // lastStatus 0x90, the input 3C 40 gives mSize 3 and used 2.
        used = -1;
    }

    if (status == 0xF0)
    {
        int scanned = 0;
        // Bytes from 0x80 up are taken in until the first data byte. After that such a byte ends
        // the message and is left for the next read, except 0xF7, which is included. F0 43 10 90
        // therefore gives three bytes and leaves 90.
        bool dataSeen = false;
        while (scanned < available)
        {
            const uint8_t byte = in[scanned];
            if (byte < 0x80)
            {
                dataSeen = true;
            }
            else if (byte == 0xF7)
            {
                ++scanned;
                break;
            }
            else if (dataSeen)
            {
                break;
            }
            ++scanned;
        }
        uint8_t* block = new uint8_t[scanned + 1];
        block[0] = 0xF0;
        std::memcpy(block + 1, in, scanned);
        mData = block;
        mSize = scanned + 1;
        used += mSize;
        return;
    }

    if (status == 0xFF)
    {
        int quantityLength = 0;
        int64_t quantity = 0;
        if (available > 1)
            quantity = ReadVariableLength(in + 1, available - 1, quantityLength);
        // Status and type, then the length bytes, then the payload: FF 51 03 and three data bytes
        // give 2 + 1 + 3 = 6. The size is cut to the input that is there, where the added 1 is the
        // status byte, so a lone FF gives size 1.
        const int64_t wanted = 2 + quantityLength + quantity;
        const int size = static_cast<int>(std::min<int64_t>(wanted, static_cast<int64_t>(available) + 1));
        uint8_t* block = new uint8_t[size];
        block[0] = 0xFF;
        std::memcpy(block + 1, in, size - 1);
        mData = block;
        mSize = size;
        used += mSize;
        return;
    }

    mSize = GetMessageLengthFromStatus(status);
    mInline[0] = status;
    // A truncated message still gets its full length: 90 3C is stored as 90 3C 00, with used 2.
    for (int i = 1; i < mSize; ++i)
        mInline[i] = (i - 1 < available) ? in[i - 1] : 0;
    // Bytes filled in as 0 were never read.
    used = std::min(used + mSize, maxBytes);
}

MidiMessage::MidiMessage(const MidiMessage& other) : mData(mInline)
{
    if (other.IsHeapAllocated())
        AssignToHeap(other.mData, other.mSize);
    else
    {
        std::memcpy(mInline, other.mInline, sizeof(mInline));
        mSize = other.mSize;
    }
}

MidiMessage::MidiMessage(MidiMessage&& other) noexcept : mData(mInline)
{
    *this = std::move(other);
}

MidiMessage& MidiMessage::operator=(const MidiMessage& other)
{
    // Without this test Free would wipe the source before it is read.
    if (this == &other)
        return *this;
    Free();
    if (other.IsHeapAllocated())
        AssignToHeap(other.mData, other.mSize);
    else
    {
        std::memcpy(mInline, other.mInline, sizeof(mInline));
        mSize = other.mSize;
    }
    return *this;
}

MidiMessage& MidiMessage::operator=(MidiMessage&& other) noexcept
{
    if (this == &other)
        return *this;
    Free();
    mSize = other.mSize;
    if (other.IsHeapAllocated())
    {
        mData = other.mData;
        // The block has changed owner; if other still pointed at it, both destructors would delete
        // it.
        other.mData = other.mInline;
    }
    else
    {
        std::memcpy(mInline, other.mInline, sizeof(mInline));
    }
    other.mSize = 0;
    std::memset(other.mInline, 0, sizeof(other.mInline));
    return *this;
}

MidiMessage::~MidiMessage()
{
    Free();
}

void MidiMessage::Free()
{
    if (IsHeapAllocated())
        delete[] mData;
    // Leaves a valid empty message, so the object can be filled again.
    mData = mInline;
    mSize = 0;
    std::memset(mInline, 0, sizeof(mInline));
}

void MidiMessage::Assign(const void* data, int size)
{
    // The old content goes first, so data must not point into this message's own storage.
    Free();
    if (data == nullptr || size <= 0)
        return;
    if (size <= 4)
    {
        std::memcpy(mInline, data, size);
        mSize = size;
        return;
    }
    AssignToHeap(static_cast<const uint8_t*>(data), size);
}

void MidiMessage::AssignToHeap(const uint8_t* data, int size)
{
    std::memset(mInline, 0, sizeof(mInline));
    if (size <= 0)
    {
        mData = mInline;
        mSize = 0;
        return;
    }
    // An earlier block is not released here; callers run Free first or start from a fresh object.
    mData = new uint8_t[size];
    std::memcpy(mData, data, size);
    mSize = size;
}

bool MidiMessage::operator==(const MidiMessage& other) const
{
    // Storage does not matter: a short SysEx parsed onto the heap equals the same bytes held
    // inline.
    return mSize == other.mSize && (mSize <= 0 || std::memcmp(mData, other.mData, mSize) == 0);
}

MidiMessage MidiMessage::NoteOn(int channel, int note, unsigned char velocity)
{
    // The note wraps to seven bits while the velocity is limited: note 130 becomes 2, velocity 200
    // becomes 127.
    const uint8_t bytes[3] = {ClampChannelStatus(0x90, channel), static_cast<uint8_t>(note & 0x7F),
                              std::min<uint8_t>(velocity, 127)};
    return MidiMessage(bytes, 3);
}

MidiMessage MidiMessage::NoteOff(int channel, int note, unsigned char velocity)
{
    const uint8_t bytes[3] = {ClampChannelStatus(0x80, channel), static_cast<uint8_t>(note & 0x7F),
                              std::min<uint8_t>(velocity, 127)};
    return MidiMessage(bytes, 3);
}

MidiMessage MidiMessage::ControlChange(int channel, int controller, int value)
{
    const uint8_t bytes[3] = {ClampChannelStatus(0xB0, channel), static_cast<uint8_t>(controller & 0x7F),
                              static_cast<uint8_t>(std::clamp(value, 0, 127))};
    return MidiMessage(bytes, 3);
}

MidiMessage MidiMessage::CreateSysExMessage(const unsigned char* payload, int length)
{
    if (payload == nullptr || length < 0)
        length = 0;
    // Room for the F0 and F7 added here, so payload comes without them. Two payload bytes give
    // size 4 and stay inline; three go to the heap.
    const int size = length + 2;
    MidiMessage message;
    uint8_t* out = message.mInline;
    if (size > 4)
    {
        out = new uint8_t[size];
        message.mData = out;
    }
    out[0] = 0xF0;
    if (length > 0)
        std::memcpy(out + 1, payload, length);
    out[size - 1] = 0xF7;
    message.mSize = size;
    return message;
}

int MidiMessage::GetVelocity(bool noteOnZeroAsNoteOffVelocity) const
{
    if (!IsNoteOnOrOff())
        return 0;
    // In MIDI a note-on with velocity 0 acts as a note-off, and 64 is the usual release velocity
    // when none is given.
    if (noteOnZeroAsNoteOffVelocity && (mInline[0] & 0xF0) == 0x90 && mInline[2] == 0)
        return 64;
    return mInline[2];
}

void MidiMessage::SetVelocity(unsigned char velocity)
{
    if (IsNoteOnOrOff())
        mInline[2] = std::min<uint8_t>(velocity, 127);
}

void MidiMessage::SetIntegerVelocity(int velocity)
{
    // Clamped before the narrowing cast, so 256 becomes 127 and not 0.
    SetVelocity(static_cast<unsigned char>(std::clamp(velocity, 0, 127)));
}

MidiMessage MidiMessage::WithVelocity(unsigned char velocity) const
{
    if (IsNoteOn())
        return NoteOn((mInline[0] & 0x0F) + 1, mInline[1], velocity);
    if (IsNoteOff())
        return NoteOff((mInline[0] & 0x0F) + 1, mInline[1], velocity);
    return *this;
}

MidiMessage MidiMessage::Transposed(int semitones) const
{
    if (!IsNoteOnOrOff())
        return *this;
    // A result above 127 is folded into 116 to 127: 120 + 12 = 132 becomes 116 + 16 % 12 = 120.
    // One below 0 is folded into 0 to 11: 2 - 5 = -3 becomes 9.
    int note = mInline[1] + semitones;
    // Folding by whole octaves keeps the pitch class.
    if (note > 127)
        note = 116 + (note - 116) % 12;
    else if (note < 0)
        note = ((note % 12) + 12) % 12;
    const int channel = (mInline[0] & 0x0F) + 1;
    const auto velocity = static_cast<unsigned char>(GetVelocity(true));
    return IsNoteOn() ? NoteOn(channel, note, velocity) : NoteOff(channel, note, velocity);
}

MidiMessage MidiMessage::WithChannelIndex(int channelIndex) const
{
    MidiMessage copy(*this);
    // The index counts from 0, unlike the channel of the factories. From 0xF0 up the low four bits
    // are no channel, so such messages are returned unchanged.
    if (!copy.IsHeapAllocated() && copy.mSize > 0 && copy.mInline[0] < 0xF0)
        copy.mInline[0] = static_cast<uint8_t>((copy.mInline[0] & 0xF0) | std::clamp(channelIndex, 0, 15));
    return copy;
}

bool MidiMessage::ShouldHandleWhenDying() const
{
    if (IsNoteOff() || IsPitchWheel())
        return true;
    if (IsController())
    {
        const int cc = mInline[1];
        // Sustain and sostenuto pedal, all sound off and all notes off: like note-offs, they
        // decide when a sounding note ends.
        return cc == 64 || cc == 66 || cc == 120 || cc == 123;
    }
    return false;
}

// ---- meta events ----

int MidiMessage::GetMetaEventType() const
{
    // A type byte is 0 to 255, so -1 matches no type and the tests below need no check of their
    // own for other messages.
    return (mSize >= 2 && mData[0] == 0xFF) ? mData[1] : -1;
}

const uint8_t* MidiMessage::MetaData(int& length) const
{
    length = 0;
    if (mSize < 2)
        return mData + mSize;
    int count = 0;
    const int64_t value = ReadVariableLength(mData + 2, mSize - 2, count);
    const int available = mSize - 2 - count;
    // The stored length is limited to the bytes really held, so readers stay inside the storage:
    // FF 03 05 with only two text bytes gives length 2.
    length = static_cast<int>(std::clamp<int64_t>(value, 0, available));
    return mData + 2 + count;
}

int MidiMessage::GetMetaEventLength() const
{
    int length = 0;
    MetaData(length);
    return length;
}

const uint8_t* MidiMessage::GetMetaEventData() const
{
    int length = 0;
    return MetaData(length);
}

bool MidiMessage::IsTrackMetaEvent() const
{
    const int type = GetMetaEventType();
    return type == 0 || type == 1;
}

bool MidiMessage::IsEndOfTrackMetaEvent() const
{
    return GetMetaEventType() == 0x2F;
}

bool MidiMessage::IsTextMetaEvent() const
{
    const int type = GetMetaEventType();
    // The range includes 3, so a track name counts as text too.
    return type >= 1 && type <= 15;
}

bool MidiMessage::IsTrackNameEvent() const
{
    return GetMetaEventType() == 3;
}
bool MidiMessage::IsTempoMetaEvent() const
{
    return GetMetaEventType() == 0x51;
}
bool MidiMessage::IsTimeSignatureMetaEvent() const
{
    return GetMetaEventType() == 0x58;
}
bool MidiMessage::IsKeySignatureMetaEvent() const
{
    return GetMetaEventType() == 0x59;
}

bool MidiMessage::IsMidiChannelMetaEvent() const
{
    return GetMetaEventType() == 0x20 && mSize >= 3 && mData[2] == 1;
}

std::string MidiMessage::GetTextFromTextMetaEvent() const
{
    int length = 0;
    const uint8_t* data = MetaData(length);
    return std::string(reinterpret_cast<const char*>(data), length);
}

double MidiMessage::GetTempoSecondsPerQuarterNote() const
{
    if (!IsTempoMetaEvent())
        return 0.0;
    int length = 0;
    const uint8_t* data = MetaData(length);
    if (length < 3)
        return 0.0;
    // Three bytes, highest first: 07 A1 20 is 500000 microseconds, which returns 0.5.
    const int microseconds = (data[0] << 16) | (data[1] << 8) | data[2];
    return microseconds / 1000000.0;
}

double MidiMessage::GetTempoMetaEventTickLength(short timeFormat) const
{
    if (timeFormat > 0)
    {
        // A positive format is ticks per quarter note. A message that is no tempo event counts as
        // 0.5 seconds per quarter, or 120 BPM, so format 480 gives about 1.04 ms per tick.
        const double secondsPerQuarter = IsTempoMetaEvent() ? GetTempoSecondsPerQuarterNote() : 0.5;
        return secondsPerQuarter / timeFormat;
    }
    if (timeFormat == 0)
        return 0.0;
    // A negative format holds the negated frame code in its high byte and the ticks per frame in
    // its low byte. 0xE728 gives 25 and 40, hence 1 / 25 / 40 = 1 ms per tick.
    const int framesCode = -static_cast<signed char>((timeFormat >> 8) & 0xFF);
    const int ticksPerFrame = timeFormat & 0xFF;
    if (ticksPerFrame == 0)
        return 0.0;
    double framesPerSecond = 30.0;
    switch (framesCode)
    {
    case 24:
        framesPerSecond = 24.0;
        break;
    case 25:
        framesPerSecond = 25.0;
        break;
    case 29:
        framesPerSecond = 29.97;
        break;
    default:
        break;
    }
    return 1.0 / framesPerSecond / ticksPerFrame;
}

void MidiMessage::GetTimeSignatureInfo(int& numerator, int& denominator) const
{
    int length = 0;
    const uint8_t* data = MetaData(length);
    if (!IsTimeSignatureMetaEvent() || length < 2)
    {
        numerator = 4;
        denominator = 4;
        return;
    }
    // The second byte is the power of two of the denominator: 6 and 3 mean 6/8.
    numerator = data[0];
    // 2^31 does not fit the result.
    denominator = data[1] < 31 ? (1 << data[1]) : 0;
}

int MidiMessage::GetKeySignatureNumberOfSharpsOrFlats() const
{
    int length = 0;
    const uint8_t* data = MetaData(length);
    // The byte is signed, with flats negative: 0xFD is -3, three flats. The event type is not
    // tested here.
    return length > 0 ? static_cast<signed char>(data[0]) : 0;
}

int MidiMessage::GetMidiChannelMetaEventChannel() const
{
    // Channels are returned counting from 1, which leaves 0 to mean that there is no channel byte.
    return mSize >= 4 ? mData[3] + 1 : 0;
}

MidiMessage MidiMessage::EndOfTrack()
{
    const uint8_t bytes[3] = {0xFF, 0x2F, 0x00};
    return MidiMessage(bytes, 3);
}

MidiMessage MidiMessage::TempoMetaEvent(int microsecondsPerQuarterNote)
{
    // Only the low 24 bits are stored, so the value must be below 2^24.
    const uint8_t bytes[6] = {0xFF,
                              0x51,
                              0x03,
                              static_cast<uint8_t>(microsecondsPerQuarterNote >> 16),
                              static_cast<uint8_t>(microsecondsPerQuarterNote >> 8),
                              static_cast<uint8_t>(microsecondsPerQuarterNote)};
    return MidiMessage(bytes, 6);
}

MidiMessage MidiMessage::TimeSignatureMetaEvent(int numerator, int denominator)
{
    // Finds the smallest power of two that reaches the denominator: 8 gives 3, and 6 also gives 3,
    // so it reads back as 8.
    int power = 0;
    while (power < 31 && (1 << power) < denominator)
        ++power;
    const uint8_t bytes[7] = {0xFF, 0x58, 0x04, static_cast<uint8_t>(numerator), static_cast<uint8_t>(power),
                              1,    96};
    return MidiMessage(bytes, 7);
}

MidiMessage MidiMessage::MidiChannelMetaEvent(int channel)
{
    const uint8_t bytes[4] = {0xFF, 0x20, 0x01, static_cast<uint8_t>(std::clamp(channel - 1, 0, 255))};
    return MidiMessage(bytes, 4);
}

// ---- time code and machine control ----

MidiMessage MidiMessage::FullFrame(int hours, int minutes, int seconds, int frames, SmpteTimecodeType type)
{
    // The hour byte carries the type above five bits of hours: type value 1 with hour 10 gives
    // 0x20 | 0x0A = 0x2A.
    const uint8_t bytes[10] = {0xF0,
                               0x7F,
                               0x7F,
                               0x01,
                               0x01,
                               static_cast<uint8_t>(((static_cast<int>(type) & 0x07) << 5) | (hours & 0x1F)),
                               static_cast<uint8_t>(minutes),
                               static_cast<uint8_t>(seconds),
                               static_cast<uint8_t>(frames),
                               0xF7};
    return MidiMessage(bytes, 10);
}

bool MidiMessage::IsFullFrame() const
{
    // Byte 2, the device ID, is not compared, so a full frame for any device matches.
    return mSize >= 10 && mData[0] == 0xF0 && mData[1] == 0x7F && mData[3] == 0x01 && mData[4] == 0x01;
}

void MidiMessage::GetFullFrameParameters(int& hours, int& minutes, int& seconds, int& frames,
                                         SmpteTimecodeType& type) const
{
    if (!IsFullFrame())
    {
        // Other messages give all zeros and Fps24, so a real 00:00:00:00 can only be told apart
        // with IsFullFrame.
        hours = minutes = seconds = frames = 0;
        type = SmpteTimecodeType::Fps24;
        return;
    }
    hours = mData[5] & 0x1F;
    type = static_cast<SmpteTimecodeType>((mData[5] >> 5) & 0x03);
    minutes = mData[6];
    seconds = mData[7];
    frames = mData[8];
}

MidiMessage MidiMessage::MidiMachineControl(MidiMachineControlCommand command)
{
    const uint8_t bytes[6] = {0xF0, 0x7F, 0x00, 0x06, static_cast<uint8_t>(command), 0xF7};
    return MidiMessage(bytes, 6);
}

bool MidiMessage::IsMidiMachineControlMessage() const
{
    return mSize >= 6 && mData[0] == 0xF0 && mData[1] == 0x7F && mData[3] == 0x06;
}

MidiMachineControlCommand MidiMessage::GetMidiMachineControlCommand() const
{
    // Other messages give the value 0, so test IsMidiMachineControlMessage first where that
    // matters.
    return static_cast<MidiMachineControlCommand>(IsMidiMachineControlMessage() ? mData[4] : 0);
}

MidiMessage MidiMessage::MidiMachineControlGoto(int hours, int minutes, int seconds, int frames)
{
    const uint8_t bytes[12] = {0xF0,
                               0x7F,
                               0x00,
                               0x06,
                               0x44,
                               0x06,
                               0x01,
                               static_cast<uint8_t>(hours),
                               static_cast<uint8_t>(minutes),
                               static_cast<uint8_t>(seconds),
                               static_cast<uint8_t>(frames),
                               0xF7};
    return MidiMessage(bytes, 12);
}

bool MidiMessage::IsMidiMachineControlGoto(int& hours, int& minutes, int& seconds, int& frames) const
{
    // On a mismatch the four outputs keep their old values, unlike in GetFullFrameParameters. A
    // goto message also passes IsMidiMachineControlMessage, with 0x44 as its command.
    if (mSize < 12 || mData[0] != 0xF0 || mData[1] != 0x7F || mData[3] != 0x06 || mData[4] != 0x44 ||
        mData[5] != 0x06 || mData[6] != 0x01)
        return false;
    // Hours wrap at 24, so 25 is read as 1; the other fields are returned as stored.
    hours = mData[7] % 24;
    minutes = mData[8];
    seconds = mData[9];
    frames = mData[10];
    return true;
}
} // namespace Quorvane
