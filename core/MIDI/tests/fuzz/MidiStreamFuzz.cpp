// The MIDI byte-stream parser fed outside bytes. The first input byte picks
// how the rest is cut into chunks; the messages must not depend on the cut,
// and each must be whole. The one-message parser, under running status,
// then walks the same bytes.
#include "MIDI/MidiDataConcatenator.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using Quorvane::MidiDataConcatenator;
using Quorvane::MidiMessage;

struct Collector
{
    std::vector<std::vector<uint8_t>> messages;
    template <class Source> void PublishMessage(Source*, const MidiMessage& message)
    {
        const uint8_t* data = message.GetRawData();
        const int size = message.GetRawDataSize();
        if (size <= 0 || size > MidiDataConcatenator::kMaxSysExBytes || data[0] < 0x80)
            std::abort();
        messages.emplace_back(data, data + size);
    }
};

std::vector<std::vector<uint8_t>> Parse(const uint8_t* data, int size, unsigned cut)
{
    MidiDataConcatenator parser;
    Collector collector;
    int at = 0;
    unsigned state = cut | 1u;
    while (at < size)
    {
        int chunk = size - at;
        if (cut != 0)
        {
            state = state * 1103515245u + 12345u;
            chunk = std::min(chunk, 1 + static_cast<int>((state >> 16) % (cut % 16 + 1)));
        }
        parser.PushMidiData(data + at, chunk, collector);
        at += chunk;
    }
    return collector.messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const unsigned cut = data[0];
    const uint8_t* bytes = data + 1;
    const int count = static_cast<int>(size - 1);
    if (Parse(bytes, count, 0) != Parse(bytes, count, cut == 0 ? 1 : cut))
        std::abort();

    unsigned char status = 0;
    for (int at = 0; at < count;)
    {
        int used = 0;
        MidiMessage message(bytes + at, count - at, used, status);
        if (used <= 0)
        {
            ++at;
            continue;
        }
        if (used > count - at || message.GetRawDataSize() <= 0)
            std::abort();
        if (message.GetRawData()[0] < 0xF0)
            status = message.GetRawData()[0];
        at += used;
    }
    return 0;
}
