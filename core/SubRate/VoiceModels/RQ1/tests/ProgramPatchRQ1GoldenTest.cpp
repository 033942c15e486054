/*
 * Plays one scripted session on an electric-piano patch and compares the parameter blocks it
 * leaves in the DSP ring with a stored text file. The steps run in a fixed sequence: notes, model
 * changes, the insert on and off, then key releases, with ticks between a change and the dump that
 * shows it. Dump appends labelled hex to one string, and the comparison comes once at the end. A
 * changed tick count or a reordered step can change the text.
 */
#include "SubRate/VoiceModels/RQ1/tests/RQ1PatchFixture.h"

#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace Testing;

// The wave data's addresses in the PCM pool depend on the heap's history:
// the four offset words of a voice's oscillator are left out of the dump.
constexpr std::size_t kPcmOffsetWords[] = {32 + 16, 32 + 32, 32 + 52, 32 + 64};

class RQ1PatchGolden : public RQ1PatchFixture
{
  protected:
    // Copies bytes begin to end, end excluded, of the block at ring offset from, and prints them
    // 16 to a row, each row led by its offset within the block. With voice set, the range must
    // cover bytes 48 to 99, since the masking below does no bounds check.
    std::string Hex(std::size_t from, std::size_t begin, std::size_t end, bool voice) const
    {
        std::vector<uint8_t> bytes(end - begin);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = Ring<uint8_t>(from + begin + i);
        // In a dump from byte 32, word 48 lands at index 16 of the copy. Filling it with 0x7E
        // keeps the rows at their full width.
        if (voice)
            for (std::size_t word : kPcmOffsetWords)
                std::memset(bytes.data() + (word - begin), 0x7E, 4);
        std::string out;
        char line[8];
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            if (i % 16 == 0)
            {
                std::snprintf(line, sizeof line, "%4zu:", begin + i);
                out += line;
            }
            std::snprintf(line, sizeof line, " %02x", bytes[i]);
            out += line;
            if (i % 16 == 15 || i + 1 == bytes.size())
                out += '\n';
        }
        return out;
    }

    // The patch block from byte 24 and the model part of each sounding
    // voice, by note.
    void Dump(const std::string& label)
    {
        dump += "# " + label + "\npatch\n" + Hex(PatchOffset(), 24, 752, false);
        // Keyed by note, the voices print in pitch order whichever voice numbers the pool gave
        // them. Two voices on one note would show just the later one.
        std::map<int, const Voice*> voices;
        for (int i = 0; i < VoicePool::kNumVoices; ++i)
        {
            const Voice& voice = VoicePool::mInstance.GetVoice(i);
            if (voice.IsStarted() && voice.GetProgramPatch() == patch)
                voices[voice.GetNoteNumber()] = &voice;
        }
        for (const auto& [note, voice] : voices)
            dump += "voice " + std::to_string(note) + "\n" + Hex(VoiceOffset(voice), 32, 132, true);
    }

    std::string dump;
};

TEST_F(RQ1PatchGolden, NotesModelTypesAndTheInsertRenderTheReviewedBlocks)
{
    LoadData();
    SetInternalValue(patch->GetAmpCabinet().GetDrive(), 35);
    SetInternalValue(patch->GetAmpCabinet().GetEnable(), 1);
    Keyboard(0x90, 60, 100);
    Keyboard(0x90, 72, 127);
    Ticks(4);
    Dump("two notes on Tine EP I");

    SetInternalValue(patch->GetPreamp()->GetVibratoOnOff(), 1);
    SetInternalValue(patch->GetModelTypeSelector(), 2);
    Ticks(2);
    Dump("Tine EP V, vibrato on");

    // Type 4 has a data file of its own, so its data is loaded before note 96 is struck.
    SetInternalValue(patch->GetModelTypeSelector(), 4);
    Ticks(1);
    LoadData();
    Keyboard(0x90, 96, 90);
    Ticks(3);
    Dump("Reed EP 200 with a new note");

    SetInternalValue(patch->GetInsertEffect().GetTypeParameter(), 6);
    Ticks(3);
    Dump("EP Chorus on");

    SetInternalValue(patch->GetInsertEffect().GetObject()->GetEnableParameter(), 0);
    Ticks(2);
    Dump("EP Chorus off");

    for (int note : {60, 72, 96})
        Keyboard(0x80, note, 40);
    Ticks(3);
    Dump("keys released");

    VoicePool::mInstance.StealAllVoices();
    Ticks(3);
    MatchesComponentGolden(QUORVANE_TEST_SOURCE_DIR "/golden/rq1_patch_scenario.txt", dump);
}
} // namespace
} // namespace Quorvane
