/*
 * Tests how a MIDI byte stream, cut into chunks at any point, is put together into whole messages.
 * Chunks are written as hex text, turned into bytes and pushed into the parser, which publishes
 * each finished message to a device that records it as hex again. The parser keeps partial
 * messages and running status between pushes, so the order of the pushes matters. Further tests
 * cover the size limit for system exclusive and compare random streams parsed whole and in pieces.
 */
#include "MIDI/MidiDataConcatenator.h"
#include "MidiBytes.h"

#include <gtest/gtest.h>

#include <random>

using namespace Quorvane;
using namespace Quorvane::MidiTest;

namespace
{
// Each chunk becomes one PushMidiData call; expected lists the messages in the order they are
// delivered, which isn't always the order in which they began.
struct StreamCase
{
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
};

// The device is new for each call while the parser keeps its state, so the result holds just the
// messages finished by these chunks.
std::vector<std::string> Feed(MidiDataConcatenator& parser, const std::vector<std::string>& chunks)
{
    RecordingDevice device;
    for (const std::string& chunk : chunks)
    {
        const std::vector<uint8_t> bytes = Bytes(chunk);
        parser.PushMidiData(bytes.data(), static_cast<int>(bytes.size()), device);
    }
    return device.received;
}
} // namespace

TEST(MidiDataConcatenator, StreamsGiveTheseMessages)
{
    // A clock byte is delivered at once and leaves the message around it intact: 90 3C F8 64 gives
    // F8, then 90 3C 64. Data without a new status reuses the last one, so C0 05 06 07 gives three
    // messages. System exclusive ends that reuse, but system common does not: F2 01 02 03 04 gives
    // F2 01 02 and F2 03 04. A status such as 90 or F9 inside an unfinished exclusive discards it,
    // so the F7 after F9 arrives as a message of its own.
    const std::vector<StreamCase> cases = {
        {"message split over two chunks", {"90 3C", "64"}, {"90 3C 64"}},
        {"running status in a later chunk", {"90 3C", "64", "3E 64"}, {"90 3C 64", "90 3E 64"}},
        {"running status within one chunk", {"C0 05 06 07"}, {"C0 05", "C0 06", "C0 07"}},
        {"clock inside a note-on comes first", {"90 3C F8 64"}, {"F8", "90 3C 64"}},
        {"real-time bytes between chunks of a note",
         {"90", "F8", "3C", "FE", "64"},
         {"F8", "FE", "90 3C 64"}},
        {"clock inside system exclusive", {"F0 43 12 F8 00 F7"}, {"F8", "F0 43 12 00 F7"}},
        {"system exclusive over three chunks", {"F0 43", "12 F8", "00 F7"}, {"F8", "F0 43 12 00 F7"}},
        {"system exclusive byte by byte", {"F0", "43", "12", "F8", "00", "F7"}, {"F8", "F0 43 12 00 F7"}},
        {"shortest system exclusive", {"F0 F7"}, {"F0 F7"}},
        {"start and stop inside system exclusive", {"F0 01 FA 02 FC F7"}, {"FA", "FC", "F0 01 02 F7"}},
        {"status interrupts system exclusive", {"F0 43 12 90 3C 64"}, {"90 3C 64"}},
        {"interrupting note-on split after its status", {"F0 43 12 90", "3C 64"}, {"90 3C 64"}},
        {"new system exclusive interrupts the old", {"F0 01 02 F0 03 F7"}, {"F0 03 F7"}},
        {"new system exclusive in a later chunk", {"F0 01 02", "F0 03", "F7"}, {"F0 03 F7"}},
        {"song position interrupts system exclusive", {"F0 01 F2 05 06"}, {"F2 05 06"}},
        {"undefined F9 interrupts system exclusive", {"F0 01 F9 F7"}, {"F9", "F7"}},
        {"no running status after system exclusive",
         {"F0 01 F7", "3C 64 90 3E 64"},
         {"F0 01 F7", "90 3E 64"}},
        {"stray data without running status", {"3C 64 00"}, {}},
        {"stray end of exclusive", {"F7"}, {"F7"}},
        {"system common keeps running status", {"F2 01 02 03", "04"}, {"F2 01 02", "F2 03 04"}},
        {"single-byte status repeats for stray data", {"F6 05"}, {"F6", "F6"}},
        {"reset byte and stray data", {"FF 05"}, {"FF", "FF 05"}},
        {"real-time byte keeps running status", {"90 3C 64 FE 3E 64"}, {"90 3C 64", "FE", "90 3E 64"}},
        {"status abandons a partial message", {"90 3C B0 07 40"}, {"B0 07 40"}},
        {"exclusive start abandons a partial message", {"90 3C F0 01 F7 3E 64"}, {"F0 01 F7"}},
        {"partial message waits for the next chunk", {"E0 00"}, {}},
        {"pitch bend completes later", {"E0 00", "40"}, {"E0 00 40"}},
        {"unfinished exclusive stays pending", {"F0 01 02"}, {}},
    };
    for (const StreamCase& c : cases)
    {
        MidiDataConcatenator parser;
        EXPECT_EQ(Feed(parser, c.chunks), c.expected) << c.what;
    }
}

TEST(MidiDataConcatenator, EmptyAndNegativeChunksDoNothing)
{
    MidiDataConcatenator parser;
    RecordingDevice device;
    // A real note-on status: had a push wrongly read it, the 3C 64 fed at the end would complete a
    // note.
    const uint8_t byte = 0x90;
    parser.PushMidiData(&byte, 0, device);
    parser.PushMidiData(&byte, -5, device);
    parser.PushMidiData(nullptr, 3, device);
    EXPECT_TRUE(device.received.empty());
    EXPECT_EQ(Feed(parser, {"3C 64"}), std::vector<std::string>{}) << "no status was taken";
}

TEST(MidiDataConcatenator, EndlessSystemExclusiveIsCappedAndDropped)
{
    MidiDataConcatenator parser;
    RecordingDevice device;
    std::vector<uint8_t> chunk(4096, 0x11);
    const uint8_t start = 0xF0;
    parser.PushMidiData(&start, 1, device);
    for (int i = 0; i < 64; ++i) // 256 KiB of data
        parser.PushMidiData(chunk.data(), static_cast<int>(chunk.size()), device);
    // Limits the reserved storage, not just the bytes in use, since 262144 bytes were pushed after
    // the F0.
    EXPECT_LE(parser.GetSysExCapacity(), 2u * MidiDataConcatenator::kMaxSysExBytes);
    EXPECT_TRUE(device.received.empty());

    // The oversized message ends unseen; the stream goes on normally.
    EXPECT_EQ(Feed(parser, {"F7 90 3C 64"}), std::vector<std::string>{"90 3C 64"});
    // A stray F7 is normally delivered, but the one just fed was swallowed, so the parser must
    // remember that it is inside a dropped message until that message ends.
    EXPECT_EQ(parser.GetPendingSysExBytes(), 0);
}

TEST(MidiDataConcatenator, SystemExclusiveUpToTheCapIsDelivered)
{
    MidiDataConcatenator parser;
    std::vector<uint8_t> message(MidiDataConcatenator::kMaxSysExBytes, 0x22);
    message.front() = 0xF0;
    message.back() = 0xF7;
    // PushMidiData takes any type with a fitting PublishMessage. This one notes just the size,
    // which must equal the cap with F0 and F7 counted, so the limit is inclusive.
    struct SizeDevice
    {
        std::vector<int> sizes;
        void PublishMessage(SizeDevice*, const MidiMessage& m) { sizes.push_back(m.GetRawDataSize()); }
    } device;
    parser.PushMidiData(message.data(), static_cast<int>(message.size()), device);
    EXPECT_EQ(device.sizes, std::vector<int>{MidiDataConcatenator::kMaxSysExBytes});
}

// Random streams split at random points parse as they do whole, and
// every message delivered is well formed.
TEST(MidiDataConcatenator, ChunkingDoesNotChangeTheResult)
{
    std::mt19937 random(1234);
    const uint8_t alphabet[] = {0x90, 0x80, 0xB0, 0xC0, 0xE0, 0xF0, 0xF7, 0xF8, 0xFE,
                                0xF2, 0xF6, 0x00, 0x3C, 0x40, 0x64, 0x7F, 0x01, 0x12};
    for (int round = 0; round < 200; ++round)
    {
        std::vector<uint8_t> stream(1 + random() % 200);
        for (uint8_t& b : stream)
            b = alphabet[random() % sizeof(alphabet)];

        MidiDataConcatenator whole;
        RecordingDevice wholeDevice;
        whole.PushMidiData(stream.data(), static_cast<int>(stream.size()), wholeDevice);

        MidiDataConcatenator split;
        RecordingDevice splitDevice;
        std::size_t at = 0;
        while (at < stream.size())
        {
            // Pieces of 1 to 7 bytes, cut to what is left: the loop moves on each time and doesn't
            // read past the stream.
            const std::size_t n = std::min<std::size_t>(1 + random() % 7, stream.size() - at);
            split.PushMidiData(stream.data() + at, static_cast<int>(n), splitDevice);
            at += n;
        }
        ASSERT_EQ(wholeDevice.received, splitDevice.received)
            << "stream " << Hex(stream.data(), int(stream.size()));
        for (const std::string& m : wholeDevice.received)
        {
            const std::vector<uint8_t> bytes = Bytes(m);
            ASSERT_FALSE(bytes.empty());
            ASSERT_GE(bytes[0], 0x80) << m;
            // Stops before the last byte, because a system exclusive message ends in F7, which is
            // above 0x7F.
            for (std::size_t i = 1; i + 1 < bytes.size(); ++i)
                ASSERT_LT(bytes[i], 0x80) << m;
        }
    }
}
