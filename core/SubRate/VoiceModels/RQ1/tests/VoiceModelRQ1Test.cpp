/*
 * Pins down the fixed facts of the electric-piano voice model: its identity, block sizes and
 * costs, the table of model types, and the scaling of its knob descriptors. No patch or voice is
 * made, as the tests read the shared model instance and static data. Two of the tests walk rows of
 * expected values, with a trace that tells which row failed.
 */
#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"

#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/ParameterBase.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvane
{
namespace
{
TEST(VoiceModelRQ1Test, AnswersTheFrameworkAsTheElectricPiano)
{
    VoiceModelRQ1* model = VoiceModelRQ1::GetInstance();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(VoiceModelRQ1::GetInstance(), model);
    EXPECT_EQ(model->GetVoiceModelType(), 4u);
    EXPECT_STREQ(model->GetVoiceModelName(), "RQ-1 LHT Electric Piano");
    EXPECT_STREQ(model->GetVoiceModelTag(), "RQ-1");
    // These are the byte counts of the model's own part of a voice block and of a patch block, so
    // a change to either layout shows up here.
    EXPECT_EQ(model->GetVoiceModelSpecificVoiceAudioRateParamsSize(), 100u);
    EXPECT_EQ(model->GetVoiceModelSpecificPatchAudioRateParamsSize(), 728u);
    EXPECT_TRUE(model->HasPatchAudioRateProcess());
    EXPECT_EQ(model->GetNumMidiChannels(), 1);
    EXPECT_EQ(model->GetVoiceCost(), Cost(7600, 8300));
    EXPECT_EQ(model->GetPatchCost(), Cost(56000, 37000));
    EXPECT_EQ(model->GetNumModuloLists(), 1);
}

struct ModelRow
{
    int type;
    const char* name;
    const char* file;
    VoiceModelRQ1::ModelClass modelClass;
    int cabinet;
};

TEST(VoiceModelRQ1Test, ModelTableGivesNameFileClassAndCabinet)
{
    // The values -1 and 6 are the nearest ones outside the table at either end, so both limits of
    // the range check are covered. Types 1 and 2 share cabinet 1, so a cabinet does not identify a
    // model.
    const ModelRow rows[] = {
        {0, "Tine EP I", "RhodesMarkI.wmss", VoiceModelRQ1::ModelClassTine, 0},
        {1, "Tine EP II", "RhodesMarkII.wmss", VoiceModelRQ1::ModelClassTine, 1},
        {2, "Tine EP V", "RhodesMarkV.wmss", VoiceModelRQ1::ModelClassTine, 1},
        {3, "Tine EP DMP", "RhodesDyno.wmss", VoiceModelRQ1::ModelClassTine, 0},
        {4, "Reed EP 200", "Wurlitzer200.wmss", VoiceModelRQ1::ModelClassReed, 2},
        {5, "Reed EP 200A", "Wurlitzer200A.wmss", VoiceModelRQ1::ModelClassReed, 3},
        // Outside the table: entry 0.
        {7, "Tine EP I", "RhodesMarkI.wmss", VoiceModelRQ1::ModelClassTine, 0},
        {-1, "Tine EP I", "RhodesMarkI.wmss", VoiceModelRQ1::ModelClassTine, 0},
        {6, "Tine EP I", "RhodesMarkI.wmss", VoiceModelRQ1::ModelClassTine, 0},
    };
    for (const ModelRow& row : rows)
    {
        SCOPED_TRACE(row.type);
        const VoiceModelRQ1::EPModelInfo& info = VoiceModelRQ1::GetModelInfo(row.type);
        EXPECT_STREQ(info.displayName, row.name);
        EXPECT_STREQ(info.waveMotionDataFileName, row.file);
        EXPECT_EQ(info.modelClass, row.modelClass);
        EXPECT_EQ(info.cabinetType, row.cabinet);
    }
}

struct KnobRow
{
    const BasicParameterDescriptor* descriptor;
    const char* name;
    int min;
    int max;
    // A displayed value, its engine integer and its stored float.
    int value;
    float stored;
    // Q30 of the normalised value.
    int normalizedQ30;
};

TEST(VoiceModelRQ1Test, KnobDescriptorsHaveTheirRangesScalesAndNormalisation)
{
    using D = RQ1VoiceModelParameterDescriptors;
    // The normalised value is the value over the maximum, not its place between minimum and
    // maximum: 2500 of 10000 gives 0.25, or 1 << 28, although the minimum is 100. A signed knob
    // thus keeps 0 at zero, and -25 of 100 gives -0.25. The stored float has a separate scale: the
    // two RQ-1 knobs divide by 10, the LFO frequency by 1000, and the effect knob not at all.
    const KnobRow rows[] = {
        // 5.5 of 10: 0.55.
        {&D::UnsignedKnobInstance, "RQ-1 Unsigned Knob", 0, 100, 55, 5.5f, 590558003},
        {&D::UnsignedKnobInstance, "RQ-1 Unsigned Knob", 0, 100, 100, 10.0f, 1 << 30},
        // -2.5 of 10: -0.25.
        {&D::SignedKnobInstance, "RQ-1 Signed Knob", -100, 100, -25, -2.5f, -(1 << 28)},
        {&D::SignedKnobInstance, "RQ-1 Signed Knob", -100, 100, 100, 10.0f, 1 << 30},
        {&D::EffectLfoFrequencyInstance, "EP Effect LFO Frequency", 100, 10000, 2500, 2.5f, 1 << 28},
        {&D::EffectKnobInstance, "EP Effect Knob", 0, 100, 50, 50.0f, 1 << 29},
    };
    for (const KnobRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const BasicParameterDescriptor& descriptor = *row.descriptor;
        EXPECT_STREQ(descriptor.GetName(), row.name);
        EXPECT_EQ(descriptor.GetMinValue(), row.min);
        EXPECT_EQ(descriptor.GetMaxValue(), row.max);
        EXPECT_TRUE(descriptor.CanModulate());
        // The comparison has no tolerance. It holds because the stored values, such as 5.5 and
        // -2.5, have exact float forms; a new row with 5.3 would also depend on how the conversion
        // rounds.
        EXPECT_EQ(descriptor.ConvertValueToStorage(ParameterValue(row.value)), ParameterValue(row.stored));
        EXPECT_EQ(descriptor.ConvertValueFromStorage(ParameterValue(row.stored)), ParameterValue(row.value));

        // The Q30 form is read from a parameter that holds the value, so the descriptor is first
        // bound to one. For 55 of 100, 0.55 times 2^30 is 590558003 once the fraction is dropped.
        IntParameter parameter;
        parameter.InitializeValue("Knob", &descriptor, ParameterValue(row.value), Object::Enabled);
        EXPECT_EQ(parameter.GetValueNormalizedQ30(), row.normalizedQ30);
    }
    EXPECT_EQ(D::EffectLfoFrequencyInstance->GetUnitText(), "Hz");
    EXPECT_EQ(D::UnsignedKnobInstance->ConvertValueToText(ParameterValue(55)), "5.5");
    EXPECT_EQ(D::SignedKnobInstance->ConvertValueToText(ParameterValue(-25)), "-2.5");
}
} // namespace
} // namespace Quorvane
