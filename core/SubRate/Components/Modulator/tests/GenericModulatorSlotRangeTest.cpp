/*
 * Puts each modulator type into a voice slot and a common slot and sweeps the parameters below it
 * over their limits, checking the output bound and that neighbouring voice records stay untouched.
 * The test picks the type, FillProcessor adds processes where the modulator is a processor, Sweep
 * sets one parameter at a time, and Run plays one note on a fresh voice. Voice slots look up
 * sources through the common list and then the fallback, which supplies the full-scale source the
 * processors read.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.h"
#include "support/ModulatorTestSupport.h"

#include <cstring>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace ModulatorTest;

constexpr ModulationSourceId kSlotRangeSource = 275;

struct SlotRangeVoice : FakeVoice
{
    // Note 69 is zero and a semitone is 65536, so the highest note swept, 127, gives 58 * 65536 =
    // 3801088.
    int GetKeyTrackPitch() const override { return (note - 69) * 65536; }
    int GetNoteNumber() const override { return note; }
    int note = 60;
};

// The integer parameters below a modulator, selectors and slot types left
// out (a type change would replace what was collected).
void CollectSlotRangeParameters(Object& object, std::vector<IntParameter*>& out)
{
    for (int i = 0; i < object.GetNumChildObjects(); ++i)
    {
        Object* child = object.GetMutableChildObject(i);
        // Checked ahead of the parameter cast, because sweeping a selector would point the
        // processor away from the source that FillProcessor gave it.
        if (dynamic_cast<ModulationSourceSelector*>(child) != nullptr)
            continue;
        if (auto* parameter = dynamic_cast<IntParameter*>(child))
        {
            if (std::strcmp(parameter->GetName(), "Type") != 0)
                out.push_back(parameter);
            continue;
        }
        if (child != nullptr)
            CollectSlotRangeParameters(*child, out);
    }
}

// A processor with every process type among its slots, reading a source.
void FillProcessor(ModulatorBase* modulator, std::initializer_list<ModulationProcessType> types)
{
    auto* processor = dynamic_cast<ModulationProcessor*>(modulator);
    // Other types pass through unchanged, so the test can call this for whatever modulator a slot
    // holds.
    if (processor == nullptr)
        return;
    SetInt(processor->GetSource(), kSlotRangeSource);
    // The slots are appended at the end, so the types below line up with slots 0 and up only on a
    // processor that has none yet.
    processor->GetProcesses().CreateChildObjectsAt(-1, static_cast<int>(types.size()),
                                                   Object::ChangeTypeInternal);
    int i = 0;
    for (ModulationProcessType type : types)
        SetInt(processor->GetProcessSlot(i++)->GetTypeParameter(), type);
}

class SlotRangeTest : public ::testing::Test
{
  protected:
    SlotRangeTest()
        : fallback("Fallback", nullptr, "Modulation Source Performance", "Modulation Target Performance")
    {
        fallback.AddSource(kSlotRangeSource, "Full", 16384);
        tree.root.AddChildObject(&fallback);
        tree.root.AddChildObject(&common);
        tree.root.AddChildObject(&voices);
        common.Slots().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
        // Three slots give the tested one a neighbour on either side, and so a record before and
        // after its own to check.
        voices.Slots().CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal);
        // The middle voice slot is in use; its neighbours' records stay as set.
        SetInt(voices.AddSelector("Use", -1), kFirstPatchVoiceId + 1);
        SetInt(common.AddSelector("Use", -1), kFirstPatchCommonId);
    }
    // The lists and the fallback are members, so they leave the tree here, before member
    // destruction starts, in the reverse of the order they were added.
    ~SlotRangeTest() override
    {
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&voices), 1, false);
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&common), 1, false);
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&fallback), 1, false);
    }

    // Every parameter of the slot's modulator at its minimum, default and
    // maximum, over note-on, steps and release.
    void Sweep(DynamicModulator& slot, bool perVoice, int type)
    {
        ModulatorBase* modulator = slot.GetModulator();
        ASSERT_NE(modulator, nullptr);
        std::vector<IntParameter*> parameters;
        CollectSlotRangeParameters(*modulator, parameters);
        // The off type may have nothing to set; for the others an empty list would make the sweep
        // pass without testing anything.
        if (type != ModulatorTypeOff)
        {
            ASSERT_FALSE(parameters.empty()) << type;
        }
        // The null entry runs the modulator with nothing changed, so a type without parameters is
        // still played once per note.
        parameters.push_back(nullptr); // the defaults alone
        for (IntParameter* parameter : parameters)
        {
            const ParameterDescriptor* descriptor =
                parameter != nullptr ? parameter->GetParameterDescriptor() : nullptr;
            const int initial = parameter != nullptr ? parameter->GetInt() : 0;
            // For the null entry this is a lone 0 that just labels a failure; it is not written
            // anywhere.
            std::vector<int> values{initial};
            if (descriptor != nullptr)
                values = {descriptor->GetMinValue(), initial, descriptor->GetMaxValue()};
            for (int value : values)
            {
                if (parameter != nullptr)
                    SetInt(*parameter, value);
                for (int note : {0, 60, 127})
                    Run(slot, perVoice, note, parameter != nullptr ? parameter->GetName() : "defaults",
                        value);
            }
            // Put back so that the next parameter is tested against the defaults.
            if (parameter != nullptr)
                SetInt(*parameter, initial);
        }
    }

    void Run(DynamicModulator& slot, bool perVoice, int note, const char* what, int value)
    {
        SlotRangeVoice voice;
        voice.note = note;
        std::memset(&voice.records, 0xa5, sizeof voice.records);
        // The slot decides where its state lives: a voice slot uses the record inside the voice, a
        // common slot one outside it. The assertion below pins this down, with index 1 matching
        // the middle voice slot.
        ModulatorBaseSubRateParams& record = slot.GetSubRateParamsForModulator(&voice);
        ASSERT_EQ(perVoice, &record == &voice.records.records[1]);
        const ModulatorBase& modulator = *slot.GetModulator();
        modulator.InitializeSubRateParams(record);
        // A voice slot starts with a note-on, while a common slot, which belongs to no single
        // note, has its own initialisation.
        if (perVoice)
            modulator.ProcessNoteOn(&voice, record);
        else
            modulator.InitializeCommon(&voice, record);
        for (int step = 0; step < 300; ++step)
        {
            if (step == 150)
                modulator.Release(&voice, record);
            modulator.ProcessSubRate(&voice, record);
            // The LFO's offset, the step sequencer's and the processor's
            // arithmetic may use the whole 16 bits; the others stay at full scale.
            const int type = slot.GetType();
            const bool wide = type == ModulatorTypeModulationProcessor || type == ModulatorTypeLFO ||
                              type == ModulatorTypeStepSequencer;
            // The wide types may reach -32768 to 32767, so the lower check takes one more off
            // -32767; the others keep the even range of -16384 to 16384.
            const int bound = wide ? 32767 : 16384;
            ASSERT_LE(record.outputValue, bound) << slot.GetType() << " " << what << " " << value;
            ASSERT_GE(record.outputValue, -bound - (bound == 32767 ? 1 : 0)) << slot.GetType() << " " << what;
        }
        // Holds for common slots as well: they must not write into the voice's neighbouring
        // records either.
        for (int r : {0, 2})
            for (std::size_t b = 0; b < sizeof(ModulatorBaseSubRateParams); ++b)
                ASSERT_EQ(reinterpret_cast<const uint8_t*>(&voice.records.records[r])[b], 0xa5)
                    << slot.GetType() << " " << what << " " << value;
    }

    // Declared from the outermost context inwards, as each list below takes the address of the one
    // before it as its parent.
    ModulationTest::Tree tree;
    ModulationTest::ContextOwner fallback;
    ListOwner<CommonModulatorList> common{"Common", kFirstPatchCommonId, "Patch", &fallback};
    ListOwner<VoiceModulatorList> voices{"Voices", kFirstPatchVoiceId, "Voice", &common};
};

TEST_F(SlotRangeTest, EveryTypeInCommonAndVoiceSlotsAtEveryParameterLimit)
{
    for (int type = 0; type < kNumModulatorTypes; ++type)
    {
        // Two process sets cover the types between them, since one processor is filled with five
        // at a time.
        for (const auto& processes :
             {std::initializer_list<ModulationProcessType>{
                  ModulationProcessTypeGate, ModulationProcessTypeOffset, ModulationProcessTypeScale,
                  ModulationProcessTypeShape, ModulationProcessTypeSmooth},
              std::initializer_list<ModulationProcessType>{
                  ModulationProcessTypeSum, ModulationProcessTypeQuantize, ModulationProcessTypeOff,
                  ModulationProcessTypeSmooth, ModulationProcessTypeGate}})
        {
            // The first entry tells the sets apart. Types other than the processor ignore the
            // processes, so a second pass would only repeat the first.
            if (type != ModulatorTypeModulationProcessor && *processes.begin() != ModulationProcessTypeGate)
                continue;
            DynamicModulator& voiceSlot = voices.At(1);
            // Going through off first makes the slot build a new modulator even when the type is
            // the same as in the last pass. Otherwise the second process set would be appended to
            // the first.
            SetInt(voiceSlot.GetTypeParameter(), ModulatorTypeOff);
            SetInt(voiceSlot.GetTypeParameter(), type);
            ASSERT_EQ(voiceSlot.GetType(), type);
            FillProcessor(voiceSlot.GetModulator(), processes);
            Sweep(voiceSlot, true, type);

            DynamicModulator& commonSlot = common.At(0);
            SetInt(commonSlot.GetTypeParameter(), ModulatorTypeOff);
            SetInt(commonSlot.GetTypeParameter(), type);
            FillProcessor(commonSlot.GetModulator(), processes);
            Sweep(commonSlot, false, type);
        }
    }
    // The processor reads the fallback's source through both lists.
    auto* processor = dynamic_cast<ModulationProcessor*>(voices.At(1).GetModulator());
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->GetSource().GetSourceId(), kSlotRangeSource);
}
} // namespace
} // namespace Quorvane
