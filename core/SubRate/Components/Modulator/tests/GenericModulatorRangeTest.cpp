/*
 * Sweeps the integer parameters of two envelopes, the key tracker and the note table over their
 * limits and checks output range and memory bounds. Each modulator is built by a maker, hung below
 * a shared owner, and run on the middle one of three records, whose neighbours serve as guards.
 * One parameter is changed at a time and put back before the next.
 */
#include <gtest/gtest.h>

#include "SubRate/Components/Modulator/EG/EnvelopeModulators.h"
#include "SubRate/Components/Modulator/KeyTrack/KeyTrack.h"
#include "SubRate/Components/Modulator/KeyTrack/NoteTable.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <cstring>
#include <functional>
#include <memory>

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

struct PlayedKey : ChannelData
{
    // 65536 per semitone with note 69 as zero, so note 60 gives -9 * 65536 = -589824.
    int GetKeyTrackPitch() const override { return (note - 69) * 65536; }
    int GetNoteNumber() const override { return note; }
    int note = 60;
};

// The integer parameters of a modulator, its trigger's left out.
void CollectParameters(Object& object, std::vector<IntParameter*>& out)
{
    // Looks at direct children alone, so parameters nested deeper are not collected. The pointers
    // stay owned by the modulator and are valid only while it lives.
    for (int i = 0; i < object.GetNumChildObjects(); ++i)
    {
        Object* child = object.GetMutableChildObject(i);
        if (auto* parameter = dynamic_cast<IntParameter*>(child))
            out.push_back(parameter);
    }
}

// Every parameter at its minimum, default and maximum: voices go through
// note-on, steps and release, every output stays within +-16384 and no
// state writes beyond its own 80 bytes.
TEST(GenericModulatorRangeTest, EveryParameterAtItsLimits)
{
    Tree tree;
    ContextOwner owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance");
    tree.root.AddChildObject(&owner);
    const std::function<std::unique_ptr<ModulatorBase>()> makers[] = {
        [&] { return std::make_unique<GeneralEG>(&owner, 1, true); },
        [&] { return std::make_unique<AdsrEG>(&owner, 4, true); },
        [] { return std::make_unique<KeyTrack>(); },
        [] { return std::make_unique<NoteTable>(); },
    };
    for (const auto& make : makers)
    {
        std::unique_ptr<ModulatorBase> modulator = make();
        owner.AddChildObject(modulator.get());
        std::vector<IntParameter*> parameters;
        CollectParameters(*modulator, parameters);
        ASSERT_FALSE(parameters.empty());
        for (IntParameter* parameter : parameters)
        {
            const ParameterDescriptor* descriptor = parameter->GetParameterDescriptor();
            const int initial = parameter->GetInt();
            for (int value : {descriptor->GetMinValue(), initial, descriptor->GetMaxValue()})
            {
                parameter->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
                ModulatorBaseSubRateParams records[3];
                // The middle record gets the pattern too, so a field that InitializeSubRateParams
                // leaves unset would enter the run as 0xa5 bytes, not as a convenient zero.
                std::memset(records, 0xa5, sizeof records);
                for (int note : {0, 60, 127})
                {
                    PlayedKey key;
                    key.note = note;
                    modulator->InitializeSubRateParams(records[1]);
                    modulator->ProcessNoteOn(&key, records[1]);
                    for (int step = 0; step < 300; ++step)
                    {
                        // Halfway, so 150 steps run with the key held and 150 after release.
                        if (step == 150)
                            modulator->Release(&key, records[1]);
                        modulator->ProcessSubRate(&key, records[1]);
                        ASSERT_GE(records[1].outputValue, -16384) << parameter->GetName() << " " << value;
                        ASSERT_LE(records[1].outputValue, 16384) << parameter->GetName() << " " << value;
                    }
                }
                for (int r : {0, 2})
                    for (std::size_t b = 0; b < sizeof(ModulatorBaseSubRateParams); ++b)
                        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&records[r])[b], 0xa5);
            }
            // Back to the initial value, so that a failure names the one parameter that was at its
            // limit.
            parameter->SetValue(ParameterValue(initial), Object::ChangeTypeInternal, false);
        }
        // The unique_ptr owns the modulator and frees it at the end of this pass, so the owner
        // must let go of it first.
        owner.RemoveChildObject(owner.GetIndexOfChildObject(modulator.get()), 1, false);
    }
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
}
} // namespace
} // namespace Quorvane
