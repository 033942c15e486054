#pragma once

#include "MIDI/MidiMessage.h"

#include <cstdint>
#include <vector>

namespace Quorvane
{
// Turns the bytes a port delivers in arbitrary chunks into whole messages:
// running status and partial messages carry over between chunks,
// system-exclusive messages are collected, and real-time bytes are delivered
// at once, even from inside another message. One per input, used only by the
// thread that reads it; no locks, and no allocation except for the
// system-exclusive buffer, which only grows.
class MidiDataConcatenator
{
  public:
    // A system-exclusive message longer than this is dropped whole: endless
    // input must not grow the buffer without bound.
    static constexpr int kMaxSysExBytes = 64 * 1024;

    MidiDataConcatenator() { mSysEx.reserve(128); }

    void Reset()
    {
        mCollected = 0;
        mPending = 0;
        mDiscarding = false;
        mBuffer[0] = 0;
    }

    // Parses one chunk; every finished message goes to
    // device.PublishMessage(&device, message).
    template <class InputDevice> void PushMidiData(const void* data, int numBytes, InputDevice& device)
    {
        if (data == nullptr || numBytes <= 0)
            return;
        const uint8_t* in = static_cast<const uint8_t*>(data);
        const uint8_t* const end = in + numBytes;
        while (in < end)
        {
            if (mPending > 0 || *in == 0xF0)
            {
                if (*in == 0xF0)
                {
                    mPending = 0;
                    mDiscarding = false;
                }
                in = PushSysEx(in, end, device);
            }
            else
            {
                in = PushChannel(in, end, device);
            }
        }
    }

    // Bytes of an unfinished system-exclusive message held for the next chunk.
    int GetPendingSysExBytes() const { return mPending; }
    std::size_t GetSysExCapacity() const { return mSysEx.capacity(); }

  private:
    template <class InputDevice> void Publish(const MidiMessage& message, InputDevice& device)
    {
        device.PublishMessage(&device, message);
    }

    template <class InputDevice> void PublishByte(uint8_t byte, InputDevice& device)
    {
        Publish(MidiMessage(&byte, 1), device);
    }

    // Channel, system-common and real-time bytes; returns where it stopped.
    template <class InputDevice>
    const uint8_t* PushChannel(const uint8_t* in, const uint8_t* end, InputDevice& device)
    {
        while (in < end)
        {
            const uint8_t byte = *in;
            if (byte >= 0xF8 && byte <= 0xFE)
            {
                ++in;
                PublishByte(byte, device);
                continue;
            }
            if (byte == 0xF0)
            {
                // A system-exclusive start abandons a partial message; the
                // caller collects it whole.
                mCollected = 0;
                return in;
            }
            ++in;
            if (byte >= 0x80)
            {
                mBuffer[0] = byte;
                mCollected = 1;
                mExpected = MidiMessage::GetMessageLengthFromStatus(byte);
            }
            else if (mCollected > 0)
            {
                mBuffer[mCollected++] = byte;
            }
            else if (mBuffer[0] >= 0x80)
            {
                mBuffer[1] = byte;
                mCollected = 2;
            }
            else
            {
                continue; // stray data byte without running status
            }
            if (mCollected >= mExpected)
            {
                int used = 0;
                MidiMessage message(mBuffer, mCollected, used, 0);
                mCollected = 0;
                if (used > 0)
                    Publish(message, device);
                return in;
            }
        }
        return in;
    }

    template <class InputDevice>
    const uint8_t* PushSysEx(const uint8_t* in, const uint8_t* end, InputDevice& device)
    {
        bool complete = false;
        while (in < end)
        {
            const uint8_t byte = *in;
            if (byte < 0x80 || mPending == 0)
            {
                Store(byte);
                ++in;
                continue;
            }
            if (byte == 0xF7)
            {
                Store(byte);
                ++in;
                complete = true;
                break;
            }
            if (byte == 0xF8 || byte >= 0xFA)
            {
                ++in;
                PublishByte(byte, device);
                continue;
            }
            // Any other status abandons the message; the byte starts the next
            // one in channel mode, so that message may span chunks as well.
            mPending = 0;
            mDiscarding = false;
            break;
        }
        if (complete)
        {
            if (!mDiscarding)
                Publish(MidiMessage(mSysEx.data(), mPending), device);
            mPending = 0;
            mDiscarding = false;
        }
        mBuffer[0] = 0;
        mCollected = 0;
        return in;
    }

    void Store(uint8_t byte)
    {
        if (mDiscarding)
            return;
        if (mPending >= kMaxSysExBytes)
        {
            mDiscarding = true;
            return;
        }
        if (static_cast<std::size_t>(mPending) < mSysEx.size())
            mSysEx[mPending] = byte;
        else
            mSysEx.push_back(byte);
        ++mPending;
    }

    uint8_t mBuffer[4] = {0, 0, 0, 0};
    int32_t mCollected = 0;
    int32_t mExpected = 0;
    std::vector<uint8_t> mSysEx;
    int32_t mPending = 0;
    bool mDiscarding = false;
};
} // namespace Quorvane
