/*
 * Tests the dual filter in its four routings and the way its settings travel through the stored
 * matrix message. The fixture builds a patch, a voice and a filter whose two elements differ in
 * type and frequency. Run selects a routing, triggers the voice and processes one tick, leaving
 * the block after the trigger in triggered and the block after the tick in block. The audio tests
 * compare these with coefficients worked out separately by Expected, or with the bypass values.
 * The storage tests work on Store, Recall and InterpretStoredRouting and need no tick.
 */
#include "SubRate/VoiceModels/PCM/PM1Filter.h"

#include "Bank/Program.h"

#include "SubRate/Components/Filter/FilterMatrix.pb.h"
#include "SubRate/VoiceModels/tests/support/ComponentTestData.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"
#include "Util/FixedPoint.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvane
{
namespace
{
using Testing::ComponentTestData;
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;
using Matrix = TavuProtocolMessage::FilterMatrix;

// Goes through the general Object interface, so one helper serves switches, types, routing and
// numeric values. The filter still reacts to the change: the enabling of Filter B depends on it.
void SetFilterValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

class PM1FilterFixture : public ::testing::Test
{
  protected:
    // A is a high pass at 6000 and B a band pass at 9000, so a section filled from the wrong
    // element shows as a mismatch. Neither is a low pass, which is both the default type and the
    // type of a bypassed section.
    PM1FilterFixture()
        : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))),
          filter(&patch->GetVoiceComponents(), "Filter")
    {
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 60, 100));
        voice.Init(state, false);
        data = std::make_unique<ComponentTestData>(voice);
        SetFilterValue(filter.GetFilterA().GetFrequency(), 6000);
        SetFilterValue(filter.GetFilterA().GetResonance(), 4000);
        SetFilterValue(filter.GetFilterA().GetType(), PM1Filter::TypeHighPass);
        SetFilterValue(filter.GetFilterB().GetFrequency(), 9000);
        SetFilterValue(filter.GetFilterB().GetType(), PM1Filter::TypeBandPass);
    }
    // The pool is static and outlives each test, so the state has to be handed back or the tests
    // would use it up.
    ~PM1FilterFixture() override { VoiceInitialStatePool::mInstance.Free(state); }

    // The routing is set before the trigger, so both stages see the same one. Clearing the block
    // keeps active flags and coefficients of an earlier run out of the new note.
    void Run(int routing)
    {
        SetFilterValue(filter.GetRouting(), routing);
        block = {};
        filter.TriggerVoice(&voice, &sub, &block);
        // Copied before the tick, which writes over the same block.
        triggered = block;
        filter.ProcessSubRate(data.get(), &sub, &block);
    }
    // Section coefficients of an element on its own, for comparison.
    MultiModeFilterSectionAudioRateParams Expected(PM1Filter::FilterElement& element, int resonanceQ30,
                                                   int gainQ30, bool initialise)
    {
        // Only the frequency is taken from the element here. Resonance and gain come from the
        // caller, because section B of the 4-pole routing uses other values than the element's
        // own. The voice itself serves as the modulation data.
        const PM1Filter::ElementValues values = element.GetModulatedFilterParameterValues(&voice);
        MultiModeFilterSectionAudioRateParams section{};
        MultiModeFilter::CalcFilterCoefficients(&section, values.frequencyQ30, resonanceQ30, gainQ30,
                                                initialise);
        return section;
    }
    // A bypassed section is inactive and set to type 3 (Low Pass), with frequency and damping at
    // 1.0 in Q30 and the largest Q31 gain. Its start values are not looked at.
    static void ExpectBypassed(const PM1FilterSectionAudioRateParams& section, uint8_t active, uint8_t type)
    {
        EXPECT_EQ(active, 0);
        EXPECT_EQ(type, 3);
        EXPECT_EQ(section.current.frequencyQ30, kQ30One);
        EXPECT_EQ(section.current.dampingQ30, kQ30One);
        EXPECT_EQ(section.current.gainQ31, 0x7FFFFFFF);
    }
    // Compares the current coefficients field by field, so that a failure names the one that
    // differs.
    static void ExpectSection(const MultiModeFilterSectionAudioRateParams& actual,
                              const MultiModeFilterSectionAudioRateParams& expected)
    {
        EXPECT_EQ(actual.frequencyQ30, expected.frequencyQ30);
        EXPECT_EQ(actual.dampingQ30, expected.dampingQ30);
        EXPECT_EQ(actual.gainQ31, expected.gainQ31);
        EXPECT_EQ(actual.modulation, expected.modulation);
    }

    // The order of these members matters. They are built from top to bottom, the patch from model
    // and program and the filter from the patch's voice components, and destroyed the other way
    // round.
    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    VoiceInitialState* state = nullptr;
    Voice voice;
    std::unique_ptr<ComponentTestData> data;
    PM1Filter filter;
    PM1FilterSubRateParams sub{};
    PM1FilterAudioRateParams block{};
    PM1FilterAudioRateParams triggered{};
};

TEST_F(PM1FilterFixture, ChildrenAndDescriptorsAreTheModelsOwn)
{
    EXPECT_EQ(filter.GetRouting().GetParameterDescriptor(), &PM1Filter::RoutingDescriptor());
    EXPECT_STREQ(PM1Filter::RoutingDescriptor().GetName(), "PM1Filter Routing");
    EXPECT_STREQ(PM1Filter::TypeDescriptor().GetName(), "PM1Filter Type");
    const char* const routings[] = {"Single 2-pole", "Single 4-pole", "Serial", "Parallel"};
    const char* const types[] = {"Band Reject", "High Pass", "Band Pass", "Low Pass"};
    // The loop index is the stored parameter value, so this pins the numbering as well as the
    // texts; reordering a list would change what saved sounds mean.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(PM1Filter::RoutingDescriptor().ConvertValueToText(ParameterValue(i)), routings[i]);
        EXPECT_EQ(PM1Filter::TypeDescriptor().ConvertValueToText(ParameterValue(i)), types[i]);
    }
    // Defaults need a new filter, because the fixture has already changed its own.
    PM1Filter fresh(&patch->GetVoiceComponents(), "Filter");
    EXPECT_EQ(fresh.GetRouting().GetInt(), 0);
    EXPECT_EQ(fresh.GetFilterA().GetType().GetInt(), PM1Filter::TypeLowPass);
    EXPECT_EQ(fresh.GetFilterA().GetEnable().GetInt(), 1);
    EXPECT_STREQ(fresh.GetMutableChildObject(0)->GetName(), "Routing");
    EXPECT_STREQ(fresh.GetMutableChildObject(1)->GetName(), "Filter A");
    EXPECT_STREQ(fresh.GetMutableChildObject(2)->GetName(), "Filter B");
}

// Filter B counts only where two separate elements are in play, routings 2 and 3. In "Single
// 4-pole" the second section is fed from Filter A, so B is disabled there too.
TEST_F(PM1FilterFixture, FilterBIsEnabledOnlyForSerialAndParallel)
{
    const bool expected[] = {false, false, true, true};
    for (int routing = 0; routing < 4; ++routing)
    {
        SetFilterValue(filter.GetRouting(), routing);
        EXPECT_EQ(filter.GetFilterB().IsEnabled(), expected[routing]) << routing;
        EXPECT_TRUE(filter.GetFilterA().IsEnabled());
    }
}

// Checked after the trigger and again after a tick, as both write the block and must agree on the
// word.
TEST_F(PM1FilterFixture, TheParallelWordIsOneOnlyForParallel)
{
    for (int routing = 0; routing < 4; ++routing)
    {
        Run(routing);
        EXPECT_EQ(triggered.parallel, routing == PM1Filter::RoutingParallel ? 1 : 0) << routing;
        EXPECT_EQ(block.parallel, routing == PM1Filter::RoutingParallel ? 1 : 0) << routing;
    }
}

TEST_F(PM1FilterFixture, Single2PoleBypassesSectionBEveryTickWhateverFilterBSays)
{
    // Filter B's own switch is on, so the bypass seen below can come only from the routing.
    ASSERT_EQ(filter.GetFilterB().GetEnable().GetInt(), 1);
    Run(PM1Filter::RoutingSingle2Pole);
    ExpectBypassed(triggered.sectionB, triggered.activeB, triggered.typeB);
    // Run has already done one tick; these are three more. Section B has to hold its bypass values
    // through all of them.
    for (int tick = 0; tick < 3; ++tick)
    {
        filter.ProcessSubRate(data.get(), &sub, &block);
        ExpectBypassed(block.sectionB, block.activeB, block.typeB);
    }
    EXPECT_EQ(block.activeA, 1);
    EXPECT_EQ(block.typeA, PM1Filter::TypeHighPass);
    PM1Filter::FilterElement& a = filter.GetFilterA();
    const PM1Filter::ElementValues values = a.GetModulatedFilterParameterValues(&voice);
    // The trigger calculates with the initialise flag set, the ticks without it. The two
    // expectations differ in that flag alone.
    ExpectSection(triggered.sectionA.current, Expected(a, values.resonanceQ30, values.gainQ30, true));
    // Once active, later ticks do not ask for a fresh start.
    ExpectSection(block.sectionA.current, Expected(a, values.resonanceQ30, values.gainQ30, false));
}

TEST_F(PM1FilterFixture, SerialAndParallelTakeEachSectionFromItsOwnElement)
{
    for (int routing : {PM1Filter::RoutingSerial, PM1Filter::RoutingParallel})
    {
        Run(routing);
        EXPECT_EQ(block.activeA, 1);
        EXPECT_EQ(block.activeB, 1);
        EXPECT_EQ(block.typeA, PM1Filter::TypeHighPass);
        EXPECT_EQ(block.typeB, PM1Filter::TypeBandPass);
        PM1Filter::FilterElement& b = filter.GetFilterB();
        const PM1Filter::ElementValues values = b.GetModulatedFilterParameterValues(&voice);
        ExpectSection(triggered.sectionB.current, Expected(b, values.resonanceQ30, values.gainQ30, true));
        // An element switched off is bypassed.
        SetFilterValue(b.GetEnable(), 0);
        // The block still holds an active section B from the run before, so this shows that a tick
        // can turn a sounding section into a bypassed one.
        filter.ProcessSubRate(data.get(), &sub, &block);
        ExpectBypassed(block.sectionB, block.activeB, block.typeB);
        // Switched on again so that the parallel pass of the loop also begins with both elements
        // on.
        SetFilterValue(b.GetEnable(), 1);
    }
}

TEST_F(PM1FilterFixture, Single4PoleTakesBothSectionsFromFilterA)
{
    // A trim of 5000 gives a gain of one half. Section A must carry it while section B stays at
    // 1.0, so the trim acts once and not twice along the chain.
    SetFilterValue(filter.GetFilterA().GetInputTrim(), 5000);
    Run(PM1Filter::RoutingSingle4Pole);
    PM1Filter::FilterElement& a = filter.GetFilterA();
    const PM1Filter::ElementValues values = a.GetModulatedFilterParameterValues(&voice);
    EXPECT_EQ(values.gainQ30, kQ30One / 2);
    ExpectSection(triggered.sectionA.current, Expected(a, values.resonanceQ30, values.gainQ30, true));
    // Section B gets 0.45 of the element's resonance: 483183820 / 2^30 is about 0.45. A resonance
    // of 536870912 (0.5) would become 241591910. The product needs 64 bits before the shift.
    const int lowered = static_cast<int>((int64_t{values.resonanceQ30} * 483183820) >> 30);
    ExpectSection(triggered.sectionB.current, Expected(a, lowered, kQ30One, true));
    EXPECT_EQ(triggered.typeA, PM1Filter::TypeHighPass);
    EXPECT_EQ(triggered.typeB, PM1Filter::TypeHighPass);
    EXPECT_EQ(block.activeA, 1);
    EXPECT_EQ(block.activeB, 1);
    // Both sections come from Filter A, so its switch bypasses the pair, whatever Filter B's own
    // switch says.
    SetFilterValue(a.GetEnable(), 0);
    filter.ProcessSubRate(data.get(), &sub, &block);
    ExpectBypassed(block.sectionA, block.activeA, block.typeA);
    ExpectBypassed(block.sectionB, block.activeB, block.typeB);
}

// At the trigger start and current must agree, or the note would begin by gliding from
// coefficients left by something else.
TEST_F(PM1FilterFixture, TriggerStartsEachSectionFromItsCurrentCoefficients)
{
    Run(PM1Filter::RoutingSerial);
    for (const PM1FilterSectionAudioRateParams* section : {&triggered.sectionA, &triggered.sectionB})
    {
        EXPECT_EQ(section->start.frequencyQ30, section->current.frequencyQ30);
        EXPECT_EQ(section->start.dampingQ30, section->current.dampingQ30);
        EXPECT_EQ(section->start.gainQ31, section->current.gainQ31);
    }
}

TEST_F(PM1FilterFixture, StoredRoutingsAndCasesRecallAsTheyWereMeant)
{
    // One case: the routing set, the routing expected in the message, and the filter case expected
    // for element A. The first two rows share SINGLE, so the 2-pole and 4-pole routings can be
    // told apart only by that filter case.
    struct Row
    {
        int routing;
        Matrix::Routing stored;
        TavuProtocolMessage::Filter::FilterTypeCase firstCase;
    };
    const Row rows[] = {
        {PM1Filter::RoutingSingle2Pole, Matrix::SINGLE,
         TavuProtocolMessage::Filter::kTwoPoleResonantHighPassFilter},
        {PM1Filter::RoutingSingle4Pole, Matrix::SINGLE,
         TavuProtocolMessage::Filter::kFourPoleResonantHighPassFilter},
        {PM1Filter::RoutingSerial, Matrix::SERIAL,
         TavuProtocolMessage::Filter::kTwoPoleResonantHighPassFilter},
        {PM1Filter::RoutingParallel, Matrix::PARALLEL,
         TavuProtocolMessage::Filter::kTwoPoleResonantHighPassFilter},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.routing);
        SetFilterValue(filter.GetRouting(), row.routing);
        Matrix stored;
        filter.Store(stored);
        EXPECT_EQ(stored.routing(), row.stored);
        ASSERT_EQ(stored.filter_size(), 2);
        EXPECT_EQ(stored.filter(0).filter_type_case(), row.firstCase);
        // Filter B is stored as a 2-pole band pass in all four rows, also where the routing leaves
        // it unused, so its settings survive a save.
        EXPECT_EQ(stored.filter(1).filter_type_case(),
                  TavuProtocolMessage::Filter::kTwoPoleResonantBandPassFilter);
        if (row.routing == PM1Filter::RoutingSingle4Pole)
        {
            EXPECT_EQ(stored.filter(0).four_pole_resonant_high_pass_filter().resonance_type(),
                      TavuProtocolMessage::FourPoleResonantFilter::RESONANCE_TYPE_HIGH);
        }
        EXPECT_EQ(PM1Filter::InterpretStoredRouting(stored), row.routing);

        // The copy begins with default values, so the settings found in it after Recall must have
        // come from the message.
        PM1Filter copy(&patch->GetVoiceComponents(), "Copy");
        copy.Recall(stored);
        EXPECT_EQ(copy.GetRouting().GetInt(), row.routing);
        EXPECT_EQ(copy.GetFilterA().GetType().GetInt(), PM1Filter::TypeHighPass);
        EXPECT_EQ(copy.GetFilterA().GetFrequency().GetInt(), 6000);
        EXPECT_EQ(copy.GetFilterA().GetResonance().GetInt(), 4000);
        EXPECT_EQ(copy.GetFilterB().GetType().GetInt(), PM1Filter::TypeBandPass);
        EXPECT_EQ(copy.GetFilterB().GetFrequency().GetInt(), 9000);
        Matrix again;
        copy.Store(again);
        // Comparing the serialised bytes also catches fields that none of the checks above reads.
        EXPECT_EQ(again.SerializeAsString(), stored.SerializeAsString());
    }
}

TEST_F(PM1FilterFixture, InterpretStoredRoutingReadsOtherMatrices)
{
    Matrix empty;
    // No routing set and no filter present: falls back to the 2-pole routing.
    EXPECT_EQ(PM1Filter::InterpretStoredRouting(empty), PM1Filter::RoutingSingle2Pole);
    Matrix dual;
    dual.set_routing(Matrix::DUAL_MONO_SERIAL);
    dual.add_filter()->mutable_four_pole_resonant_band_reject_filter();
    // A routing without a counterpart here is treated as single, and the 4-pole case of the first
    // filter then decides between the two single routings.
    EXPECT_EQ(PM1Filter::InterpretStoredRouting(dual), PM1Filter::RoutingSingle4Pole);
    Matrix unknown;
    // A routing number taken as unknown must not be refused; the 2-pole filter case settles the
    // result.
    unknown.set_routing(static_cast<Matrix::Routing>(9));
    unknown.add_filter()->mutable_two_pole_resonant_low_pass_filter();
    EXPECT_EQ(PM1Filter::InterpretStoredRouting(unknown), PM1Filter::RoutingSingle2Pole);
    Matrix foreign;
    foreign.add_filter()->mutable_dumarel_filter();
    // A filter case from outside this family says nothing about poles, so the plain 2-pole routing
    // is used.
    EXPECT_EQ(PM1Filter::InterpretStoredRouting(foreign), PM1Filter::RoutingSingle2Pole);
}

TEST_F(PM1FilterFixture, ForeignCasesAndMissingFiltersRecallTheDefaults)
{
    // Both elements are switched off beforehand, so finding them on afterwards proves that Recall
    // reset them.
    SetFilterValue(filter.GetFilterA().GetEnable(), 0);
    SetFilterValue(filter.GetFilterB().GetEnable(), 0);
    Matrix stored;
    stored.set_routing(Matrix::SERIAL);
    auto* first = stored.add_filter();
    first->mutable_rw55_low_pass_filter();
    // Stored as off, yet expected on below: for a foreign filter case even the switch in the
    // message is ignored.
    first->mutable_enable()->set_value(false);
    filter.Recall(stored);
    EXPECT_EQ(filter.GetRouting().GetInt(), PM1Filter::RoutingSerial);
    // The foreign element: Low Pass, on, its common part reset.
    EXPECT_EQ(filter.GetFilterA().GetType().GetInt(), PM1Filter::TypeLowPass);
    EXPECT_EQ(filter.GetFilterA().GetEnable().GetInt(), 1);
    // The fixture had set 6000, so 13800 can only be the default coming back.
    EXPECT_EQ(filter.GetFilterA().GetFrequency().GetInt(), 13800);
    // One filter only: B to its defaults.
    EXPECT_EQ(filter.GetFilterB().GetType().GetInt(), PM1Filter::TypeLowPass);
    EXPECT_EQ(filter.GetFilterB().GetEnable().GetInt(), 1);
    // Filter B is absent from the message and must not keep the fixture's 9000.
    EXPECT_EQ(filter.GetFilterB().GetFrequency().GetInt(), 13800);

    // A four-pole case outside "Single 4-pole" is another family here.
    Matrix serialFour;
    serialFour.set_routing(Matrix::SERIAL);
    serialFour.add_filter()->mutable_four_pole_resonant_high_pass_filter();
    serialFour.add_filter()->mutable_two_pole_multi_filter();
    // Moved away from Low Pass first, since the recall before this left it there and the check
    // would otherwise prove nothing.
    SetFilterValue(filter.GetFilterA().GetType(), PM1Filter::TypeBandPass);
    filter.Recall(serialFour);
    EXPECT_EQ(filter.GetFilterA().GetType().GetInt(), PM1Filter::TypeLowPass);
    EXPECT_EQ(filter.GetFilterB().GetType().GetInt(), PM1Filter::TypeLowPass);

    // No filter at all.
    SetFilterValue(filter.GetFilterA().GetType(), PM1Filter::TypeBandPass);
    // An empty matrix also undoes the serial routing of the previous recall, and with it Filter B
    // becomes disabled again.
    filter.Recall(Matrix());
    EXPECT_EQ(filter.GetRouting().GetInt(), PM1Filter::RoutingSingle2Pole);
    EXPECT_EQ(filter.GetFilterA().GetType().GetInt(), PM1Filter::TypeLowPass);
    EXPECT_FALSE(filter.GetFilterB().IsEnabled());
}

// A message without the enable field has to read as on, not as the false a missing boolean would
// suggest. The band reject type, value 0, differs from the default Low Pass, which shows that the
// filter case was taken over as well.
TEST_F(PM1FilterFixture, AStoredElementWithoutItsSwitchIsOn)
{
    Matrix stored;
    stored.add_filter()->mutable_two_pole_resonant_band_reject_filter();
    SetFilterValue(filter.GetFilterA().GetEnable(), 0);
    filter.Recall(stored);
    EXPECT_EQ(filter.GetFilterA().GetEnable().GetInt(), 1);
    EXPECT_EQ(filter.GetFilterA().GetType().GetInt(), PM1Filter::TypeBandReject);
}
} // namespace
} // namespace Quorvane
