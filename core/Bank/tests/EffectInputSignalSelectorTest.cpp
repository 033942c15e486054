/*
 * Checks how effect input selectors join the container of their effect slot, follow it into
 * another performance and turn a selected signal into text and into a packed identifier. The
 * fixture makes two performances with different numbers of buses, so a change of performance shows
 * in the number of offered signals. The container keeps pointers to the selectors: each adds
 * itself when constructed with a container and is gone from the list after its destruction. A
 * separate test covers the range, text and taper of the attack time.
 */
#include "Bank/EffectInputSignalSelector.h"
#include "Bank/Performance.h"
#include "Bank/TrackEffectRack.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectBase.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/Mixer/MixerSignalIdentifier.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Quorvane
{
namespace EffectInputSignalSelectorTestImpl
{
using Identifier = TavuProtocolMessage::MixerSignalIdentifier;

class EffectInputSignalSelectorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host = std::make_unique<DspSharedMemHostInterface>();
        first = std::make_unique<Performance>();
        second = std::make_unique<Performance>();
        // One bus here and three in the second performance, so adoption changes the number of
        // offered signals by two.
        ASSERT_EQ(first->GetBuses().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        ASSERT_EQ(second->GetBuses().CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal), 3);
    }
    void TearDown() override
    {
        // The performances go first, while the container and the host still exist. Left to the
        // member order, the container, declared last, would be destroyed before them.
        first.reset();
        second.reset();
    }
    std::vector<MixerSignalSelector*> Registered()
    {
        MixerSignalSelector* out[16];
        // The container fills at most 16 entries in the order of joining and returns how many it
        // wrote, which bounds the copy.
        return std::vector<MixerSignalSelector*>(out, out + container.CopyInputSelectors(out, 16));
    }
    EffectSlotConfiguration Configuration() { return {first.get(), nullptr, &container, nullptr}; }
    static int Offered(const Performance& performance)
    {
        const Mixer* mixer = Mixer::GetInstance();
        // The leading 1 is the fixed entry "Effect Input"; the input buses, the performance's own
        // buses and the output buses follow.
        return 1 + mixer->GetInputs().GetNumBuses() +
               const_cast<Performance&>(performance).GetBuses().GetNumChildObjects() +
               mixer->GetOutputs().GetNumBuses();
    }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> first;
    std::unique_ptr<Performance> second;
    InsertEffectContainerInfo container{1};
};

TEST_F(EffectInputSignalSelectorTest, SelectorsJoinTheirContainerOnceAndFollowItsAdoption)
{
    auto a = std::make_unique<EffectInputSignalSelector>("Envelope Source", Configuration());
    auto b = std::make_unique<EffectInputSignalSelector>("Modulator Source", Configuration());
    EXPECT_EQ(Registered(), (std::vector<MixerSignalSelector*>{a.get(), b.get()}));
    EXPECT_FALSE(container.AddInputSelector(a.get())) << "no duplicate entries";
    EXPECT_EQ(Registered().size(), 2u);
    EXPECT_STREQ(a->IntParameter::GetName(), "Envelope Source");
    EXPECT_EQ(a->GetNumSignals(), Offered(*first));

    // Adopted again into its own performance, a selected bus stays selected.
    const int bus = a->GetFlatSignalIndex({2, 0, 0});
    a->SetValue(ParameterValue(bus), Object::ChangeTypeInternal, false);
    container.AdoptIntoPerformance(first.get());
    EXPECT_EQ(a->GetInt(), bus);

    // Adoption has to replace the bus group and not add to it, otherwise the old bus would be
    // counted along with the three new ones.
    container.AdoptIntoPerformance(second.get());
    for (MixerSignalSelector* selector : Registered())
    {
        EXPECT_EQ(selector->GetPerformance(), second.get());
        EXPECT_EQ(selector->GetNumSignals(), Offered(*second)) << "the new performance's buses, once";
    }
    EXPECT_EQ(Registered().size(), 2u);

    b.reset();
    EXPECT_EQ(Registered(), (std::vector<MixerSignalSelector*>{a.get()}));
    // Built without the container, so it was not registered, and removing it must leave the list
    // as it is.
    InputSignalSelector stranger("Stranger", first.get(), 1, "Off");
    container.RemoveInputSelector(&stranger);
    EXPECT_EQ(Registered(), (std::vector<MixerSignalSelector*>{a.get()})) << "removing an absent one";
    a.reset();
    EXPECT_TRUE(Registered().empty());
}

TEST_F(EffectInputSignalSelectorTest, ValuesTextsAndIdentifiers)
{
    EffectInputSignalSelector selector("Envelope Source", Configuration());
    EXPECT_EQ(selector.GetInt(), 0);
    EXPECT_EQ(selector.ConvertValueToText(ParameterValue(0)), "Effect Input");
    EXPECT_EQ(selector.GetMixerSignalIdentifier(), 0) << "Effect Input is 0, 0, 0";
    // An unknown text, an empty one and one with a trailing space all fall back to index 0.
    for (const char* text : {"nothing of the kind", "", "effect input "})
        EXPECT_EQ(selector.ConvertTextToValue(text).GetInt32(), 0) << text;

    // The bus: kind 3, its mixer channel, the time byte of location 1.
    const int bus = selector.GetFlatSignalIndex({2, 0, 0});
    EXPECT_EQ(selector.ConvertTextToValue(selector.GetSignalName(bus)).GetInt32(), bus);
    selector.SetValue(ParameterValue(bus), Object::ChangeTypeInternal, false);
    const int channel = first->GetBuses().GetChild(0)->GetPhysicalBus();
    // The kind sits in the lowest byte and the channel in the next one: channel 5 would give 3 + 5
    // x 256 = 1283. The bytes above them are 0 here.
    EXPECT_EQ(selector.GetMixerSignalIdentifier(), 3 | (channel << 8));

    // A stored signal no group knows recalls "Effect Input".
    Identifier unknown;
    unknown.set_type(Identifier::SIGNAL_TYPE_BUS);
    // The performance has a single bus, so index 42 matches nothing, although the type itself is
    // valid.
    unknown.set_index(42);
    selector.Recall(unknown);
    EXPECT_EQ(selector.GetInt(), 0);
    EXPECT_EQ(selector.GetMixerSignalIdentifier(), 0);
    unknown.set_type(static_cast<Identifier::SignalType>(77));
    // Selects the bus again, so that the 0 expected below comes from the recall and not from the
    // one before.
    selector.SetValue(ParameterValue(bus), Object::ChangeTypeInternal, false);
    selector.Recall(unknown);
    EXPECT_EQ(selector.GetInt(), 0);

    // Without a container (an effect made on its own) nothing registers.
    EffectInputSignalSelector alone("Envelope Source", EffectSlotConfiguration{});
    EXPECT_EQ(alone.GetContainerInfo(), nullptr);
    EXPECT_EQ(alone.GetMixerSignalIdentifier(), 0);
    // Only the first selector is in the list; the one made without a container is not.
    EXPECT_EQ(Registered().size(), 1u);
}

TEST(EnvelopeAttackParameterDescriptorTest, RangeTaperAndText)
{
    const EnvelopeAttackParameterDescriptor& attack = *EnvelopeAttackParameterDescriptor::Instance;
    EXPECT_STREQ(attack.GetName(), "Envelope Follower Attack");
    EXPECT_EQ(attack.GetMinValue(), 45);
    EXPECT_EQ(attack.GetMaxValue(), 50000);
    EXPECT_TRUE(attack.CanModulate());
    EXPECT_EQ(attack.GetUnitText(), "msec");
    // The value counts hundredths of a millisecond, so the range of 45 to 50000 runs from 0.45 to
    // 500 ms.
    EXPECT_EQ(attack.ConvertValueToText(ParameterValue(2595)), "25.95");
    EXPECT_EQ(attack.ConvertValueToText(ParameterValue(45)), "0.45");
    const struct
    {
        float position;
        int value;
    } points[] = {{0.0f, 45}, {0.25f, 525}, {0.5f, 2595}, {0.75f, 11520}, {1.0f, 50000}};
    // The taper gives short times most of the travel: the middle position is 25.95 ms, about 5% of
    // the maximum. Both directions are checked, so each of these values must also lead back to its
    // position.
    for (const auto& point : points)
    {
        EXPECT_EQ(attack.TransformControlPositionToValue(point.position).GetInt32(), point.value)
            << point.position;
        EXPECT_FLOAT_EQ(attack.TransformValueToControlPosition(ParameterValue(point.value)), point.position);
    }
}
} // namespace EffectInputSignalSelectorTestImpl
} // namespace Quorvane
