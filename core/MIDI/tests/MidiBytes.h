/*
 * Converts between MIDI bytes and spaced hex text, so tests can write messages and compare results
 * as readable strings.
 */
#pragma once

#include "MIDI/MidiMessage.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace Quorvane::MidiTest
{
// "90 3C 64" -> bytes.
inline std::vector<uint8_t> Bytes(const std::string& hex)
{
    // Any whitespace separates bytes, and an empty string gives no bytes. A token that is not hex
    // makes stoul throw, which fails the test.
    std::vector<uint8_t> out;
    std::istringstream in(hex);
    std::string token;
    while (in >> token)
        out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    return out;
}

// Bytes -> "90 3C 64", for readable failures.
inline std::string Hex(const uint8_t* data, int size)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < size; ++i)
    {
        if (i > 0)
            out += ' ';
        // The high half comes first: 3C gives '3', then 'C'.
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

inline std::string Hex(const MidiMessage& message)
{
    return Hex(message.GetRawData(), message.GetRawDataSize());
}

inline MidiMessage Message(const std::string& hex)
{
    // The text is the whole message, so a SysEx includes its F0 and F7.
    const std::vector<uint8_t> bytes = Bytes(hex);
    return MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

// Records what a parser delivers, in the shape of an input device.
struct RecordingDevice
{
    // Messages as hex text, in order of arrival.
    std::vector<std::string> received;
    template <class Source> void PublishMessage(Source*, const MidiMessage& message)
    {
        received.push_back(Hex(message));
    }
};
} // namespace Quorvane::MidiTest
