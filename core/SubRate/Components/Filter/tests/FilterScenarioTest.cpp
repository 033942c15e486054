/*
 * Records the whole audio slice of a filter matrix as hex words over a scripted run and compares
 * the text with a stored golden file. For each slot 0 type it starts a new voice, triggers it
 * once, then edits parameters and runs twelve ticks. The matrix, patch and macros are shared by
 * all types, so each pass first puts back what the previous one changed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Bank/MacroModifiers.h"
#include "Bank/Program.h"
#include "SubRate/Components/Filter/FilterMatrix.h"
#include "SubRate/Components/Filter/MultiModeFilter.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/ComponentTestData.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

namespace Quorvane
{
namespace
{
using Testing::ComponentTestData;
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

void SetScenarioFilterInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

std::string FilterGoldenPath(const char* name)
{
    // The golden folder sits beside this source: for /a/FilterScenarioTest.cpp the path is
    // /a/golden/ plus the name.
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

// The matrix's 160 bytes as 40 words.
void DumpFilterMatrixSlice(std::string& dump, int type, int tick, const FilterMatrixAudioRateParams& audio)
{
    char word[16];
    std::snprintf(word, sizeof(word), "%d %d", type, tick);
    dump += word;
    // Dumps raw words and not named fields, so a change in the layout of the audio structs also
    // changes the text.
    const auto* words = reinterpret_cast<const uint32_t*>(&audio);
    for (std::size_t i = 0; i < sizeof(audio) / 4; ++i)
    {
        std::snprintf(word, sizeof(word), " %08x", words[i]);
        dump += word;
    }
    dump += '\n';
}

// Every filter type in slot 0 with the multi filter in slot 1, serial: a
// note per type (notes 24 to 108), the resonance swept up over 12 ticks,
// the cutoff and resonance macros moved at tick 4, the routing changed to
// "Parallel" at tick 9 (the voice keeps its slices from then on).
TEST(FilterScenarioTest, MatrixSlicesMatchTheReviewedOnes)
{
    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch(
        static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program)));
    FilterMatrix matrix("Filter Matrix", &patch->GetVoiceComponents());
    // The matrix is built here without a fixture, so both slots are initialized before their
    // models are used.
    matrix.GetFilter(0).Initialize();
    matrix.GetFilter(1).Initialize();
    SetScenarioFilterInt(matrix.GetFilter(1).GetTypeParameter(), DynamicFilterTypeMultiFilter);
    SetScenarioFilterInt(static_cast<TwoPoleMultiFilter*>(matrix.GetFilter(1).GetObject())->GetCrossfade(),
                         400);
    SetScenarioFilterInt(
        static_cast<TwoPoleMultiFilter*>(matrix.GetFilter(1).GetObject())->GetModeControl(1).mode, 9);
    MacroModifiers macros;

    std::string dump = "type tick words[40]\n";
    for (int type = 0; type < kNumDynamicFilterTypes; ++type)
    {
        // Undoes the Parallel set at tick 9 of the previous type, before this type's trigger.
        SetScenarioFilterInt(matrix.GetRouting(), FilterMatrixRoutingSerial);
        SetScenarioFilterInt(matrix.GetFilter(0).GetTypeParameter(), type);
        FilterBase* filter = matrix.GetFilter(0).GetObject();
        // Type changes carry frequency and resonance over, and the last tick left resonance at 11
        // x 900 = 9900, so both are set again.
        SetScenarioFilterInt(filter->GetFrequency(), 7200);
        SetScenarioFilterInt(filter->GetResonance(), 0);
        for (auto macro : {MacroModifiers::FilterCutoff, MacroModifiers::FilterResonance})
        {
            SetScenarioFilterInt(macros.GetMacro(macro), 0);
            macros.GetMacro(macro).CalculateCurrentValue(nullptr);
        }
        VoiceInitialState* state =
            VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 24 + type * 6, 100));
        Voice voice;
        voice.Init(state, false);
        ComponentTestData data(voice);
        data.modifiers.macroModifiers = &macros;
        FilterMatrixSubRateParams sub{};
        FilterMatrixAudioRateParams audio{};
        sub.inputStereo = 1;
        matrix.TriggerVoice(&voice, &sub, &audio);
        // Tick -1 marks the state right after the trigger, which makes 13 lines per type.
        DumpFilterMatrixSlice(dump, type, -1, audio);
        for (int tick = 0; tick < 12; ++tick)
        {
            // Edits come before the tick, so the line of tick 4 already shows resonance 3600 and
            // the moved macros.
            SetScenarioFilterInt(filter->GetResonance(), tick * 900);
            if (tick == 4)
                for (auto macro : {MacroModifiers::FilterCutoff, MacroModifiers::FilterResonance})
                {
                    auto& source = macros.GetMacro(macro);
                    SetScenarioFilterInt(source, source.GetParameterDescriptor()->GetMaxValue() / 4);
                    source.CalculateCurrentValue(nullptr);
                }
            if (tick == 9)
                SetScenarioFilterInt(matrix.GetRouting(), FilterMatrixRoutingParallel);
            // Takes data where the trigger took the plain voice, since data carries the macros.
            matrix.ProcessSubRate(&data, &sub, &audio);
            DumpFilterMatrixSlice(dump, type, tick, audio);
        }
        // The state comes from a shared pool, so each pass returns its own once the voice is done.
        VoiceInitialStatePool::mInstance.Free(state);
    }
    Testing::MatchesComponentGolden(FilterGoldenPath("FilterMatrixScenario.txt"), dump);
}
} // namespace
} // namespace Quorvane
