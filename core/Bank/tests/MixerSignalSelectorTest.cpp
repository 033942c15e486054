/*
 * Checks parameters whose integer value is a position in a flat list of signals: off, then inputs,
 * buses and outputs in an order that depends on the selector. The position is turned into a packed
 * code for the mixer, and it is shifted whenever buses are added or deleted so that it keeps
 * naming the same bus. For storage it becomes an identifier with a type, an index and a name. A
 * selector needs a performance to find its buses, and an identifier recalled without one waits
 * until it is bound.
 */
#include "Bank/MixerSignalSelector.h"
#include "Bank/Performance.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/Mixer/MixerSignalIdentifier.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace Quorvane
{
namespace
{
using Identifier = TavuProtocolMessage::MixerSignalIdentifier;

// The host is made before the performance and outlives it: TearDown drops the performance while
// the host and the platform root still stand.
class MixerSignalSelectorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host = std::make_unique<DspSharedMemHostInterface>();
        performance = std::make_unique<Performance>();
    }
    void TearDown() override { performance.reset(); }
    // Position -1 appends and 0 inserts in front. A failed ASSERT leaves only this helper, not the
    // test that called it.
    void AddBuses(int count, int at = -1)
    {
        ASSERT_EQ(performance->GetBuses().CreateChildObjectsAt(at, count, Object::ChangeTypeInternal), count);
    }
    static Identifier Make(Identifier::SignalType type, int index, const char* name = "")
    {
        Identifier message;
        message.set_type(type);
        message.set_index(index);
        message.set_name(name);
        return message;
    }

    // Being a member, the root is constructed before SetUp runs and is therefore in place when the
    // host is created.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    std::unique_ptr<Performance> performance;
};

TEST_F(MixerSignalSelectorTest, GroupsAndCodes)
{
    AddBuses(2);
    OutputBusSelector output("Bus", performance.get(), nullptr);
    // off, Main, bus 0, bus 1
    ASSERT_EQ(output.GetNumSignals(), 4);
    EXPECT_EQ(output.GetSignalName(0), "None");
    EXPECT_EQ(output.GetSignalName(1), "Main Out");
    EXPECT_EQ(output.GetSignalName(2), "(Bus 0)");
    EXPECT_EQ(output.GetSignalName(99), "None") << "out of range is off";
    output.SetValueToMainOut();
    // The low byte of the code is the kind of signal, 4 for an output, and the next byte its
    // index. The main out has index 0, so only the 4 remains.
    EXPECT_EQ(output.GetMixerSignalIdentifier(), 4);
    output.SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    // A bus is coded by its physical number, which need not equal its position in the list. Value
    // 3 means position 1, because off and the main out come first.
    const int physical = performance->GetBuses().GetChild(1)->GetPhysicalBus();
    EXPECT_EQ(output.GetMixerSignalIdentifier(), 3 | (physical << 8));
    EXPECT_EQ(output.ConvertTextToValue("(Bus 1)").GetInt32(), 3);
    // A text that matches no signal turns into off, not into an error.
    EXPECT_EQ(output.ConvertTextToValue("Nowhere").GetInt32(), 0);

    InputSignalSelector side("Side Chain", performance.get(), 2, "Effect Input");
    // off, inputs, buses, output
    const int inputs = Mixer::GetInstance()->GetInputs().GetNumBuses();
    ASSERT_EQ(side.GetNumSignals(), 1 + inputs + 2 + 1);
    // The number of inputs depends on the mixer, so the input check is skipped where there are
    // none.
    if (inputs > 0)
    {
        side.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
        EXPECT_EQ(side.GetMixerSignalIdentifier(), 1);
    }
    side.SetValue(ParameterValue(1 + inputs), Object::ChangeTypeInternal, false);
    const int first = performance->GetBuses().GetChild(0)->GetPhysicalBus();
    // The third byte holds the bus time, 0xFF for this selector and 0 for the output selector
    // above. A physical bus 5 would read as 0xFF0503.
    EXPECT_EQ(side.GetMixerSignalIdentifier(), 3 | (first << 8) | (0xFF << 16))
        << "location 2 reads buses late";
}

TEST_F(MixerSignalSelectorTest, ValueFollowsItsBus)
{
    AddBuses(2);
    OutputBusSelector output("Bus", performance.get(), nullptr);
    output.SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    Bus* second = performance->GetBuses().GetChild(1);
    // The chosen bus lists the selector that refers to it.
    EXPECT_EQ(second->GetReferringParameters().GetSelectors().size(), 1u);

    AddBuses(1, 0);
    EXPECT_EQ(output.GetInt(), 4) << "a bus in front raises the value";
    AddBuses(1, -1);
    EXPECT_EQ(output.GetInt(), 4) << "a bus behind leaves it";
    // The list is now the new front bus, bus 0, the chosen bus and the one behind. Two deletions
    // at the front bring the value from 4 down to 2, and the third removes the chosen bus itself.
    ASSERT_TRUE(performance->GetBuses().DeleteChildObjects(0, 1, Object::ChangeTypeInternal));
    ASSERT_TRUE(performance->GetBuses().DeleteChildObjects(0, 1, Object::ChangeTypeInternal));
    EXPECT_EQ(output.GetInt(), 2) << "bus 1 gone: bus 2 is now the first";
    ASSERT_TRUE(performance->GetBuses().DeleteChildObjects(0, 1, Object::ChangeTypeInternal));
    EXPECT_EQ(output.GetInt(), 0) << "its own bus gone: off";
    EXPECT_EQ(output.GetReferringList(), nullptr);
}

// The code of the value is read every tick and kept between reads: after
// every change of the buses or of the value it is the chosen signal's, in
// a selector whose outputs come before the buses and in one whose outputs
// come after them.
TEST_F(MixerSignalSelectorTest, CodeFollowsEveryBusAndValueChange)
{
    AddBuses(2);
    OutputBusSelector output("Bus", performance.get(), nullptr);
    InputSignalSelector input("Source", performance.get(), 2, "None");
    const int inputs = Mixer::GetInstance()->GetInputs().GetNumBuses();
    // off, the main out, the buses; off, the inputs, the buses, the main out
    const auto expected = [&](const MixerSignalSelector& selector)
    {
        // Peels one group after another off the position. With two buses, output value 3 leaves 2
        // after off and 1 after the main out, which is the second bus. For the output selector
        // value 1 ends at -1, the main out.
        int value = selector.GetInt();
        if (value-- == 0)
            return 0;
        if (&selector == &input && value < inputs)
            return 1 | (value << 8);
        value -= &selector == &input ? inputs : 1;
        if (value < 0)
            return 4;
        const int buses = performance->GetBuses().GetNumChildObjects();
        if (value < buses)
        {
            const int physical = performance->GetBuses().GetChild(value)->GetPhysicalBus();
            // A bus without a physical number has nothing to read from or write to, so its code is
            // that of off.
            return physical < 0 ? 0 : 3 | (physical << 8) | (selector.GetBusSignalTime() << 16);
        }
        // Reached for the outputs that follow the buses in the input selector. The first one past
        // the last bus is index 0, which gives plain 4 again.
        return 4 | ((value - buses) << 8);
    };
    enum Step
    {
        SetValue,
        AddInFront,
        AddBehind,
        DeleteFirst
    };
    const struct
    {
        Step step;
        int value;
    } cases[] = {{SetValue, 3},    {AddInFront, 0}, {AddBehind, 0},  {SetValue, 2},    {SetValue, 5},
                 {DeleteFirst, 0}, {SetValue, 1},   {AddInFront, 0}, {DeleteFirst, 0}, {SetValue, 0},
                 {AddBehind, 0},   {SetValue, 1},   {SetValue, 4},   {DeleteFirst, 0}, {SetValue, 3}};
    MixerSignalSelector* const selectors[] = {&output, &input};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // Reading before the step makes the selector keep a code, so one that is not refreshed by
        // the step shows up afterwards.
        for (MixerSignalSelector* selector : selectors)
            EXPECT_EQ(selector->GetMixerSignalIdentifier(), expected(*selector))
                << (selector == &input ? "input" : "output") << " before step " << i;
        switch (cases[i].step)
        {
        case SetValue:
            // The two lists differ in length and change with the buses, so the value is limited to
            // the last entry of each selector's own list.
            for (MixerSignalSelector* selector : selectors)
                selector->SetValue(ParameterValue(std::min(cases[i].value, selector->GetNumSignals() - 1)),
                                   Object::ChangeTypeInternal, false);
            break;
        case AddInFront:
            AddBuses(1, 0);
            break;
        case AddBehind:
            AddBuses(1, -1);
            break;
        case DeleteFirst:
            ASSERT_TRUE(performance->GetBuses().DeleteChildObjects(0, 1, Object::ChangeTypeInternal));
            break;
        }
        for (MixerSignalSelector* selector : selectors)
        {
            EXPECT_EQ(selector->GetMixerSignalIdentifier(), expected(*selector))
                << (selector == &input ? "input" : "output") << " step " << i;
            // The second read, with no change in between, has to return the same code as the
            // first.
            EXPECT_EQ(selector->GetMixerSignalIdentifier(), expected(*selector))
                << (selector == &input ? "input" : "output") << " step " << i << ", read again";
        }
    }
}

TEST_F(MixerSignalSelectorTest, StoredIdentifiers)
{
    AddBuses(4);
    OutputBusSelector output("Bus", performance.get(), nullptr);
    struct Case
    {
        Identifier message;
        int value;
    };
    // Bus index 3 lands on value 5, after off and the main out, and index 5 does not exist among
    // four buses. Outputs are found by name, regardless of case and with "Master" also accepted,
    // so "Elsewhere" is off despite its index 0. It follows a row that chose the main out, which
    // shows that an unknown name clears the old choice.
    const Case cases[] = {
        {Make(Identifier::SIGNAL_TYPE_BUS, 5), 0},
        {Make(Identifier::SIGNAL_TYPE_BUS, 3), 5},
        {Make(Identifier::SIGNAL_TYPE_OUTPUT, 0, "Master"), 1},
        {Make(Identifier::SIGNAL_TYPE_OUTPUT, 0, "main"), 1},
        {Make(Identifier::SIGNAL_TYPE_OUTPUT, 0, "Elsewhere"), 0},
        {Make(Identifier::SIGNAL_TYPE_AUX_TRACK, 0), 0},
        {Make(Identifier::SIGNAL_TYPE_OFF, 0), 0},
        {Make(static_cast<Identifier::SignalType>(3), 1), 0},
    };
    for (const Case& c : cases)
    {
        output.Recall(c.message);
        EXPECT_EQ(output.GetInt(), c.value) << c.message.ShortDebugString();
    }
    output.SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    Identifier stored;
    output.Store(stored);
    EXPECT_EQ(stored.type(), Identifier::SIGNAL_TYPE_OUTPUT);
    EXPECT_EQ(stored.name(), "Main");
    // Value 4 less the two entries ahead of the buses is stored as index 2. The message is reused,
    // so Store has to replace the type left by the main out.
    output.SetValue(ParameterValue(4), Object::ChangeTypeInternal, false);
    output.Store(stored);
    EXPECT_EQ(stored.type(), Identifier::SIGNAL_TYPE_BUS);
    EXPECT_EQ(stored.index(), 2);
}

TEST_F(MixerSignalSelectorTest, InputSelectorsIgnoreTracksAndHearBusNames)
{
    struct Texts : ParameterDescriptor::Listener
    {
        int changes = 0;
        void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++changes; }
    } texts;
    AddBuses(1);
    InputSignalSelector side("Side Chain", performance.get(), 1, "Effect Input");
    ASSERT_NE(side.GetBusSourceGroup(), nullptr);
    const int signals = side.GetNumSignals();
    // Asks the selector for the position of the first bus, since that depends on how many inputs
    // there are. The bus's list of referring selectors confirms it below.
    const int bus = side.GetFlatSignalIndex({2, 0, 0});
    side.SetValue(ParameterValue(bus), Object::ChangeTypeInternal, false);
    EXPECT_EQ(performance->GetBuses().GetChild(0)->GetReferringParameters().GetSelectors().size(), 1u);

    TrackList& tracks = performance->GetTracks();
    // Creating, retyping and swapping tracks must change neither the number of signals nor the
    // value.
    ASSERT_EQ(tracks.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    tracks.GetChild(0)->SetType(TrackTypeAux);
    tracks.RearrangeChildObjects({1, 0}, Object::ChangeTypeInternal);
    EXPECT_EQ(side.GetNumSignals(), signals) << "no track is offered";
    EXPECT_EQ(side.GetInt(), bus);

    // The listener is added only after the track changes, so what it counts comes from the
    // renaming of the bus.
    side.AddDescriptorListener(&texts);
    performance->GetBuses().GetChild(0)->GetNameParameter().SetValue(ParameterValue(std::string("Drums")),
                                                                     Object::ChangeTypeInternal, false);
    EXPECT_GT(texts.changes, 0);
    // A name of its own is shown as it is, whereas an unnamed bus appears in brackets, as in "(Bus
    // 0)".
    EXPECT_EQ(side.GetSignalName(bus), "Drums");
    side.RemoveDescriptorListener(&texts);
    ASSERT_TRUE(tracks.DeleteChildObjects(0, 2, Object::ChangeTypeInternal));
    EXPECT_EQ(side.GetInt(), bus);
}

TEST_F(MixerSignalSelectorTest, PendingIdentifierLandsOnceBound)
{
    OutputBusSelector output("Bus", nullptr, nullptr);
    // With no performance there are no buses to look up, so the value stays off and the identifier
    // is kept. Binding then resolves index 1 to value 3, provided the buses already exist.
    output.Recall(Make(Identifier::SIGNAL_TYPE_BUS, 1));
    EXPECT_EQ(output.GetInt(), 0);
    EXPECT_TRUE(output.HasPendingIdentifier());
    AddBuses(2);
    output.SetPerformance(performance.get());
    EXPECT_EQ(output.GetInt(), 3);
    EXPECT_FALSE(output.HasPendingIdentifier());
    // Taking the performance away also gives up the bus chosen from it.
    output.SetPerformance(nullptr);
    EXPECT_EQ(output.GetInt(), 0);

    // A choice made before binding supersedes the recalled one.
    output.Recall(Make(Identifier::SIGNAL_TYPE_BUS, 1));
    ASSERT_TRUE(output.HasPendingIdentifier());
    // The main out can be chosen without a performance. Doing so drops the waiting identifier,
    // which would otherwise turn the value into 3 on binding.
    output.SetValueToMainOut();
    EXPECT_FALSE(output.HasPendingIdentifier());
    output.SetPerformance(performance.get());
    EXPECT_EQ(output.GetInt(), 1) << "still the main output";
}
} // namespace
} // namespace Quorvane
