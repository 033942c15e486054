// Golden LFO blocks: each class runs a scenario of settings and writes its
// block after each step; the text is compared with the reviewed file in
// tests/golden. QUORVANE_REGENERATE_GOLDEN=1 writes the files instead (review
// the diff before committing it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "LfoTestSupport.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "Util/tests/support/GoldenFile.h"

namespace Quorvane
{
namespace
{
using namespace LfoTest;

// Several ticks run per step, but only the block left by the last one is recorded, so values that
// advance from tick to tick appear after three advances.
constexpr int kTicksPerStep = 3;

// The label becomes the heading of the step's block in the golden text, so changing it changes the
// file too. The function edits a host that lives through the whole scenario.
template <class Lfo> struct Step
{
    const char* label;
    std::function<void(LfoHost<Lfo>&)> apply;
};

// The rate modes at several tempos and both common LFOs, for every class.
template <class Lfo> std::vector<Step<Lfo>> BaseSteps()
{
    using H = LfoHost<Lfo>;
    // Steps are cumulative: each sets only what differs from the step before, so inserting or
    // reordering one changes the blocks after it. Frequencies are in thousandths of a hertz, so 20
    // is 0.02 Hz and 1234 is 1.234 Hz.
    return {
        {"defaults", [](H&) {}},
        {"Off 0.02 Hz", [](H& h) { Set(h.lfo.GetFrequencyParameter(), 20); }},
        {"Off 20 Hz", [](H& h) { Set(h.lfo.GetFrequencyParameter(), 20000); }},
        {"Off 1.234 Hz", [](H& h) { Set(h.lfo.GetFrequencyParameter(), 1234); }},
        {"BPM 40, 1/32, x1",
         [](H& h)
         {
             // Sync mode 2 uses the LFO's own BPM and stays in force for the next two steps, which
             // do not set it again.
             Set(h.lfo.GetTempoSyncParameter(), 2);
             // The BPM parameter counts hundredths, so 4000 is 40.00 BPM.
             Set(h.lfo.GetBPMParameter(), 4000);
             Set(h.lfo.GetBaseNoteParameter(), 0);
             Set(h.lfo.GetTimesParameter(), 1);
         }},
        {"BPM 300, Whole, x32",
         [](H& h)
         {
             Set(h.lfo.GetBPMParameter(), 30000);
             // Note lengths are list indexes that run from short to long: 0 is 1/32, 3 is 1/8
             // triplet, 6 is 1/4 and 9 is the whole note.
             Set(h.lfo.GetBaseNoteParameter(), 9);
             Set(h.lfo.GetTimesParameter(), 32);
         }},
        {"BPM 120, 1/8 triplet, x3",
         [](H& h)
         {
             Set(h.lfo.GetBPMParameter(), 12000);
             Set(h.lfo.GetBaseNoteParameter(), 3);
             Set(h.lfo.GetTimesParameter(), 3);
         }},
        {"System Tempo, clock stopped",
         [](H& h)
         {
             // Mode 1 follows the system clock. The 1/8 triplet and x3 remain from the step
             // before, and a tempo of 0 selects an external clock that is not running.
             Set(h.lfo.GetTempoSyncParameter(), 1);
             SetClockTempo(0.0f);
         }},
        {"System Tempo 60, 1/4, x1",
         [](H& h)
         {
             // A tempo above 0 also switches the manager back to its internal clock, which ends
             // the stopped state of the step before.
             SetClockTempo(60.0f);
             Set(h.lfo.GetBaseNoteParameter(), 6);
             Set(h.lfo.GetTimesParameter(), 1);
         }},
        {"System Tempo 133.5, 1/16",
         [](H& h)
         {
             // The clock takes plain BPM as a float, unlike the BPM parameter: 133.5 here would be
             // 13350 there.
             SetClockTempo(133.5f);
             Set(h.lfo.GetBaseNoteParameter(), 2);
         }},
        {"System Tempo 300, 1/2 triplet, x7",
         [](H& h)
         {
             SetClockTempo(300.0f);
             Set(h.lfo.GetBaseNoteParameter(), 7);
             Set(h.lfo.GetTimesParameter(), 7);
         }},
        {"Common1, Phase Offset +180",
         [](H& h)
         {
             // The common LFO types are chosen while System Tempo at 300 BPM, 1/2 triplet and x7
             // are still set on the LFO itself.
             Set(h.lfo.GetTypeParameter(), 1);
             Set(h.lfo.GetPhaseOffsetParameter(), 180);
         }},
        {"Common2, Phase Offset -180",
         [](H& h)
         {
             Set(h.lfo.GetTypeParameter(), 2);
             Set(h.lfo.GetPhaseOffsetParameter(), -180);
         }},
        {"Common2, Phase Offset 37", [](H& h) { Set(h.lfo.GetPhaseOffsetParameter(), 37); }},
        {"individual again, Off 1 Hz",
         [](H& h)
         {
             // Leaves an individual, unsynchronised LFO at 1 Hz, the state from which the steps
             // appended by the longer scenarios start. The base note and multiplier keep 7 and 7.
             Set(h.lfo.GetTypeParameter(), 0);
             Set(h.lfo.GetTempoSyncParameter(), 0);
             Set(h.lfo.GetFrequencyParameter(), 1000);
             SetClockTempo(120.0f);
         }},
    };
}

template <class Lfo> std::vector<Step<Lfo>> MonoSteps()
{
    using H = LfoHost<Lfo>;
    // Starting with the base steps keeps the shared settings under test for this class too; the
    // waveform steps then run from the 1 Hz state at their end.
    std::vector<Step<Lfo>> steps = BaseSteps<Lfo>();
    steps.push_back({"Triangle, Shape -100", [](H& h)
                     {
                         Set(h.lfo.GetWaveformParameter(), 0);
                         Set(h.lfo.GetShapeParameter(), -100);
                     }});
    steps.push_back({"Sine, Shape +100", [](H& h)
                     {
                         Set(h.lfo.GetWaveformParameter(), 1);
                         Set(h.lfo.GetShapeParameter(), 100);
                     }});
    // Only the shape changes, so the sine of the step before must still be selected.
    steps.push_back({"Sine, Shape 33", [](H& h) { Set(h.lfo.GetShapeParameter(), 33); }});
    return steps;
}

template <class Lfo> std::vector<Step<Lfo>> StereoSteps()
{
    using H = LfoHost<Lfo>;
    // The sine with shape 33 is still set when the phase steps begin, so both channels are
    // recorded with a shaped waveform.
    std::vector<Step<Lfo>> steps = MonoSteps<Lfo>();
    steps.push_back({"Phase L -180, Phase R +180", [](H& h)
                     {
                         Set(h.lfo.GetPhaseLeftParameter(), -180);
                         Set(h.lfo.GetPhaseRightParameter(), 180);
                     }});
    // The two ends of the phase range swap sides, so a mix-up of left and right or a sign error
    // cannot hide behind equal settings.
    steps.push_back({"Phase L +180, Phase R -180", [](H& h)
                     {
                         Set(h.lfo.GetPhaseLeftParameter(), 180);
                         Set(h.lfo.GetPhaseRightParameter(), -180);
                     }});
    steps.push_back({"Phase L 45, Phase R -91", [](H& h)
                     {
                         Set(h.lfo.GetPhaseLeftParameter(), 45);
                         Set(h.lfo.GetPhaseRightParameter(), -91);
                     }});
    return steps;
}

std::vector<Step<EffectStereoStepLfo>> StepSteps()
{
    using H = LfoHost<EffectStereoStepLfo>;
    std::vector<Step<EffectStereoStepLfo>> steps = StereoSteps<EffectStereoStepLfo>();
    steps.push_back({"Step-Tri, step 0.05 Hz", [](H& h)
                     {
                         // Waveforms 2, 3 and 4 are Step-Tri, Step-Sin and Random. The step
                         // frequency counts thousandths of a hertz like the main one, so 50 is
                         // 0.05 Hz.
                         Set(h.lfo.GetWaveformParameter(), 2);
                         Set(h.lfo.GetStepFrequencyParameter(), 50);
                     }});
    steps.push_back({"Step-Sin, step 50 Hz, step phase +180", [](H& h)
                     {
                         Set(h.lfo.GetWaveformParameter(), 3);
                         Set(h.lfo.GetStepFrequencyParameter(), 50000);
                         Set(h.lfo.GetStepPhaseOffsetParameter(), 180);
                     }});
    steps.push_back({"Step-Sin, BPM 90, step 1/16 triplet x5", [](H& h)
                     {
                         // The step note and multiplier are set apart from the main ones, which
                         // still hold 1/2 triplet and x7 from the base steps.
                         Set(h.lfo.GetTempoSyncParameter(), 2);
                         Set(h.lfo.GetBPMParameter(), 9000);
                         Set(h.lfo.GetStepBaseNoteParameter(), 1);
                         Set(h.lfo.GetStepTimesParameter(), 5);
                     }});
    steps.push_back({"Step-Tri, step Common1, step phase -180", [](H& h)
                     {
                         Set(h.lfo.GetWaveformParameter(), 2);
                         // The step type is separate from the main type: the main LFO stays
                         // individual here while the step part uses Common1.
                         Set(h.lfo.GetStepTypeParameter(), 1);
                         Set(h.lfo.GetStepPhaseOffsetParameter(), -180);
                     }});
    steps.push_back({"Random, main Common2, frequency 20 Hz, step Common2", [](H& h)
                     {
                         Set(h.lfo.GetWaveformParameter(), 4);
                         Set(h.lfo.GetTypeParameter(), 2);
                         // The sync mode is still BPM from two steps earlier, so this frequency is
                         // set while a tempo is selected.
                         Set(h.lfo.GetFrequencyParameter(), 20000);
                         Set(h.lfo.GetStepTypeParameter(), 2);
                         Set(h.lfo.GetPhaseLeftParameter(), -30);
                     }});
    steps.push_back({"Random, System Tempo 120, step individual 1/4", [](H& h)
                     {
                         // The main type stays at Common2, so only the step part returns to an
                         // individual LFO.
                         Set(h.lfo.GetTempoSyncParameter(), 1);
                         SetClockTempo(120.0f);
                         Set(h.lfo.GetStepTypeParameter(), 0);
                         Set(h.lfo.GetStepBaseNoteParameter(), 6);
                         Set(h.lfo.GetStepTimesParameter(), 1);
                     }});
    // Going back to waveform 0 with the step settings still in place records what a plain waveform
    // leaves in the block after Random.
    steps.push_back({"Triangle again", [](H& h) { Set(h.lfo.GetWaveformParameter(), 0); }});
    return steps;
}

// Prints the block as 32-bit words, each with its decimal byte offset: 0x7FFFFFFF at offset 8
// becomes "08:7FFFFFFF". The size must be a multiple of four, because each pass copies four bytes.
std::string Words(const void* block, int size)
{
    std::string text;
    char word[24];
    for (int offset = 0; offset < size; offset += 4)
    {
        int32_t value;
        // Copying the bytes reads the word without assuming anything about the alignment or type
        // of the block.
        std::memcpy(&value, static_cast<const char*>(block) + offset, sizeof value);
        std::snprintf(word, sizeof word, "%s%02d:%08X", offset == 0 ? "" : " ", offset,
                      static_cast<uint32_t>(value));
        text += word;
    }
    return text;
}

// The caller names the LFO and block types, which must belong together; the remaining arguments
// are deduced and go to the LFO's constructor through the host.
template <class Lfo, class Block, class... Args>
std::string RunScenario(const std::vector<Step<Lfo>>& steps, Args... args)
{
    // One host serves all steps, which is what makes them cumulative. Its constructor sets the
    // clock to 120 BPM, so a scenario does not depend on the test that ran before it.
    LfoHost<Lfo> host(args...);
    Block block;
    // Words a step does not write keep this fill, so the text shows them.
    std::memset(&block, 0xEE, sizeof block);
    std::string text;
    for (const Step<Lfo>& step : steps)
    {
        // The settings must be applied before the ticks, or the block would show the previous step
        // under this label.
        step.apply(host);
        for (int tick = 0; tick < kTicksPerStep; ++tick)
            host.lfo.ProcessSubRate(&host.data, &block);
        text += std::string("# ") + step.label + "\n" + Words(&block, sizeof block) + "\n";
    }
    return text;
}

void CompareWithGolden(const std::string& name, const std::string& text)
{
    // The name is the file's stem, so "EffectLfoBase" is compared with golden/EffectLfoBase.txt
    // below the test directory.
    Testing::ExpectMatchesGoldenFile(std::string(QUORVANE_TEST_DIR) + "/golden/" + name + ".txt", text);
}

TEST(EffectOwnLfoGoldenTest, BaseLfo)
{
    CompareWithGolden("EffectLfoBase", RunScenario<EffectLfoBase, EffectLfoBaseAudioRateParams>(
                                           BaseSteps<EffectLfoBase>(), "LFO", 1.0f));
}

TEST(EffectOwnLfoGoldenTest, MonoralLfo)
{
    CompareWithGolden("EffectMonoralLfo", RunScenario<EffectMonoralLfo, EffectMonoralLfoAudioRateParams>(
                                              MonoSteps<EffectMonoralLfo>(), "LFO", 0.5f, 0, 0));
}

TEST(EffectOwnLfoGoldenTest, StereoLfo)
{
    CompareWithGolden("EffectStereoLfo", RunScenario<EffectStereoLfo, EffectStereoLfoAudioRateParams>(
                                             StereoSteps<EffectStereoLfo>(), "LFO", 1.0f, 0, 0, 180, 0));
}

TEST(EffectOwnLfoGoldenTest, StereoStepLfo)
{
    // The chained lists give 15 base, 3 mono, 3 stereo and 7 step entries, so this file holds 28
    // labelled blocks.
    CompareWithGolden("EffectStereoStepLfo",
                      RunScenario<EffectStereoStepLfo, EffectStereoStepLfoAudioRateParams>(
                          StepSteps(), "LFO", 0.7f, 0, 50, 90, 0));
}

} // namespace
} // namespace Quorvane
