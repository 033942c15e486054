/*
 * Plays a scripted run of notes and parameter changes on one PCM patch and compares the model area
 * of its voices with a stored text. Each of the 48 ticks first applies the event due at that tick,
 * then runs the tick, then appends one text line per started voice to a shared string. The order
 * matters, as each line shows the block after the tick that took in the event. The comparison
 * comes once, after the remaining voices have run out.
 */
#include "SubRate/VoiceModels/PCM/tests/PM1TestSupport.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace Quorvane
{
namespace
{
using namespace Testing;
namespace Bank = Testing::PcmOscBank;

// The stored text is found beside this source through the compiler's path for it: "/a/tests/X.cpp"
// gives "/a/tests/golden/" plus the name.
std::string PM1GoldenPath(const char* name)
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

class PM1Golden : public PM1TrackFixture
{
  protected:
    // Every sounding voice of the patch: its model area (voice bytes 32 to
    // 235) in words. Sample addresses depend on the heap's history, so
    // only whether they play is kept.
    void Dump(int tick, ProgramPatchPM1* patch)
    {
        // The map sorts by label, so the text doesn't depend on which pool slots the voices took.
        // Note 67 gives "n67/l0" and "n67/l2", one line each.
        std::map<std::string, const Voice*> voices;
        for (int i = 0; i < VoicePool::kNumVoices; ++i)
        {
            const Voice& voice = VoicePool::mInstance.GetVoice(i);
            if (!voice.IsStarted() || voice.GetProgramPatch() != patch)
                continue;
            const PM1VoiceInitialState record = PM1VoiceInitialState::Read(voice.GetInitialState());
            char label[32];
            std::snprintf(label, sizeof label, "n%d/l%d", voice.GetNoteNumber(), record.layer1);
            voices[label] = &voice;
        }
        char text[64];
        for (const auto& [label, voice] : voices)
        {
            std::snprintf(text, sizeof text, "%d %s s%d:", tick, label.c_str(),
                          static_cast<int>(voice->GetState()));
            dump += text;
            const std::size_t block = VoiceOffset(voice);
            // Offsets 32 to 232 in steps of 4 make 51 words, the 204 bytes of the model's voice
            // parameters.
            for (std::size_t offset = 32; offset < 236; offset += 4)
            {
                const auto word = Ring<uint32_t>(block + offset);
                // Byte 48 holds the first layer's sample address and byte 196 the second's.
                if (offset == 32 + 16 || offset == 196)
                    std::snprintf(text, sizeof text, " %s", word == 0xFFFFFFFFu ? "-1" : "addr");
                else
                    std::snprintf(text, sizeof text, " %x", word);
                dump += text;
            }
            dump += "\n";
        }
    }

    std::string dump;
};

// One- and two-layer notes, a stereo layer beside a mono one, filter
// routings changing under them, a release, a stolen note and a note cut
// by a release of zero time.
TEST_F(PM1Golden, VoiceBlocksMatchTheReviewedOnes)
{
    ProgramPatchPM1* patch = AddPM1Track();
    ASSERT_NE(patch, nullptr);
    // Velocity 60 matches layers 0 and 1, two mono layers in one voice. Velocities 110 and 100
    // match layers 0 and 2, and the stereo layer needs a voice of its own.
    AddPM1Layers(patch->GetOscillator(),
                 {{Bank::ShortMono}, {Bank::OneShot, 0, 90}, {Bank::StereoBoth, 91, 127}});
    PM1Filter& filter = patch->GetFilter();
    SetTestValue(filter.GetRouting(), PM1Filter::RoutingSerial);
    SetTestValue(filter.GetFilterA().GetFrequency(), 7000);
    SetTestValue(filter.GetFilterA().GetResonance(), 3000);
    SetTestValue(filter.GetFilterB().GetType(), PM1Filter::TypeBandPass);
    SetTestValue(patch->GetDriver().GetEnable(), 1);
    SetTestValue(patch->GetAmpEG().GetStage(EGBase::ReleaseGroup).time, 20);

    for (int tick = 0; tick < 48; ++tick)
    {
        switch (tick)
        {
        case 0:
            Keyboard(0x90, 60, 60);
            break;
        case 5:
            Keyboard(0x90, 67, 110);
            break;
        case 12:
            // Notes 60 and 67 are both held here, so the change reaches voices that already sound.
            SetTestValue(filter.GetRouting(), PM1Filter::RoutingParallel);
            SetTestValue(filter.GetFilterB().GetType(), PM1Filter::TypeHighPass);
            break;
        case 20:
            Keyboard(0x80, 60, 64);
            break;
        case 24:
            SetTestValue(filter.GetRouting(), PM1Filter::RoutingSingle4Pole);
            break;
        case 28:
            // The stereo note's cluster, as a stealing pass takes it.
            for (int i = 0; i < VoicePool::kNumVoices; ++i)
            {
                Voice& voice = VoicePool::mInstance.GetVoice(i);
                if (voice.IsStarted() && voice.GetProgramPatch() == patch && voice.GetNoteNumber() == 67)
                {
                    VoicePool::mInstance.Steal(voice.GetCluster());
                    break;
                }
            }
            break;
        case 30:
            Keyboard(0x90, 64, 100);
            break;
        case 34:
            // Set ahead of the note-off, so that the release of note 64 already finds a time of
            // zero.
            SetTestValue(patch->GetAmpEG().GetStage(EGBase::ReleaseGroup).time, 0);
            Keyboard(0x80, 64, 64);
            break;
        default:
            break;
        }
        Tick();
        Dump(tick, patch);
    }
    // The limit turns a voice that never ends into a failed count below instead of an endless
    // loop. These ticks are not dumped.
    for (int i = 0; i < 3000 && Allocator()->GetVoiceCount() > 0; ++i)
        Tick();
    EXPECT_EQ(Allocator()->GetVoiceCount(), 0);
    MatchesComponentGolden(PM1GoldenPath("PM1VoiceBlocks.txt"), dump);
}
} // namespace
} // namespace Quorvane
