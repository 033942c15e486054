/*
 * Tests the device layer from port lists up to the manager. A device type scans names, tells its
 * listeners about changes and hands out shared devices by name. Inputs publish messages to
 * listeners and watch for active sensing; a group joins many inputs into one stream and copies
 * what it sends to its outputs. Ports are test doubles, and time comes from a settable tick or a
 * forced expiry, so nothing waits for real. Groups and types hold plain pointers to some objects
 * of the tests, which is why several tests unregister them before the end.
 */
#include "MIDI/MidiDevice.h"
#include "MIDI/MidiDeviceGroup.h"

#include "MIDI/MidiDeviceManager.h"
#include "MIDI/MidiDeviceParameterDescriptor.h"
#include "MidiTestSupport.h"
#include <memory>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Quorvane::MidiTest;

namespace
{
// Counts the callbacks, so that a scan without changes can be seen to stay silent.
class CountingChangeListener : public ChangeListener
{
  public:
    void ChangeListenerCallback(ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

class DescriptorListener : public ParameterDescriptor::Listener
{
  public:
    void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++changes; }
    int changes = 0;
};

// Builds the 48 messages expected when active sensing stops: for each of the 16 channels all sound
// off (78), all notes off (7B) and reset all controllers (79), in that order. Channel index 10,
// for example, gives BA 78 00, BA 7B 00 and BA 79 00.
std::vector<std::string> ActiveSensingReleases()
{
    std::vector<std::string> expected;
    for (int channel = 0; channel < 16; ++channel)
    {
        const char* digits = "0123456789ABCDEF";
        const std::string status = std::string("B") + digits[channel];
        expected.push_back(status + " 78 00");
        expected.push_back(status + " 7B 00");
        expected.push_back(status + " 79 00");
    }
    return expected;
}
} // namespace

TEST(MidiDeviceType, SameLiveDeviceForOneName)
{
    ListedDeviceType type;
    type.inputs = {"A", "B"};
    type.outputs = {"Out"};
    type.ScanForDevices();

    std::shared_ptr<MidiInputDevice> first = type.CreateInputDevice("A");
    ASSERT_TRUE(first);
    EXPECT_EQ(type.CreateInputDevice("A"), first);
    EXPECT_NE(type.CreateInputDevice("B"), first);
    // Three requests so far but two devices made: the repeated request for A returned the live
    // one.
    EXPECT_EQ(type.created, 2);
    EXPECT_FALSE(type.CreateInputDevice("missing"));

    MidiInputDevice* firstAddress = first.get();
    first.reset();
    std::shared_ptr<MidiInputDevice> second = type.CreateInputDevice("A");
    ASSERT_TRUE(second);
    // The count is what proves a new device, since the allocator may place it at the address of
    // the old one.
    EXPECT_EQ(type.created, 3) << "a released device is made anew";
    (void)firstAddress;

    std::shared_ptr<MidiOutputDevice> out = type.CreateOutputDevice("Out");
    EXPECT_EQ(type.CreateOutputDevice("Out"), out);
    // "A" is a name in the input list; outputs are looked up in their own list.
    EXPECT_FALSE(type.CreateOutputDevice("A"));
}

TEST(MidiDeviceType, ScanTellsListenersOnlyAboutChanges)
{
    ListedDeviceType type;
    CountingChangeListener listener;
    type.AddChangeListener(&listener);
    DescriptorListener descriptorListener;
    type.GetInputDescriptor().AddDescriptorListener(&descriptorListener);

    type.inputs = {"A"};
    EXPECT_TRUE(type.ScanForDevices());
    EXPECT_FALSE(type.ScanForDevices());
    type.outputs = {"O"};
    EXPECT_TRUE(type.ScanForDevices());
    // One name replaces another, so the list keeps its length. The scan has to compare the names,
    // not just how many there are.
    type.inputs = {"B"};
    type.outputs = {"O"};
    EXPECT_TRUE(type.ScanForDevices());
    EXPECT_FALSE(type.ScanForDevices());
    EXPECT_EQ(listener.calls, 3);
    // Three, although one of the changes touched the outputs alone: listeners of the input
    // descriptor hear about that too.
    EXPECT_EQ(descriptorListener.changes, 3);
    // Both listeners were declared after the type and are destroyed before it, so they must be
    // removed first.
    type.GetInputDescriptor().RemoveDescriptorListener(&descriptorListener);
    type.RemoveChangeListener(&listener);
}

TEST(MidiDeviceParameterDescriptor, PortNamesAsAStringList)
{
    ListedDeviceType type;
    type.inputs = {"Port A (hw:1,0)", "Port B (hw:2,0)"};
    type.outputs = {"Out (hw:1,0)"};
    type.ScanForDevices();
    const auto& in = type.GetInputDescriptor();
    const auto& out = type.GetOutputDescriptor();
    EXPECT_STREQ(in.GetName(), "Listed Input");
    EXPECT_STREQ(out.GetName(), "Listed Output");
    EXPECT_EQ(in.GetParameterType(), ParameterDescriptor::TypeStringList);
    // The values are list indexes with -1 for no port, so two inputs give the range -1 to 1 and a
    // single output ends at 0.
    EXPECT_EQ(in.GetMinValue(), -1);
    EXPECT_EQ(in.GetMaxValue(), 1);
    EXPECT_EQ(out.GetMaxValue(), 0);
    EXPECT_EQ(in.GetMaxTextLength(), 0);
    EXPECT_EQ(in.GetUnitText(), "");

    struct Case
    {
        ParameterValue value;
        const char* text;
    };
    // Negative values read as "None", while an index past the end gives empty text and is not
    // clipped to the last port.
    const Case cases[] = {
        {ParameterValue(-1), "None"},
        {ParameterValue(-7), "None"},
        {ParameterValue(0), "Port A (hw:1,0)"},
        {ParameterValue(1), "Port B (hw:2,0)"},
        {ParameterValue(2), ""},
        {ParameterValue(1.5f), "Port A (hw:1,0)"}, // not an integer: index 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(in.ConvertValueToText(c.value), c.text);

    EXPECT_EQ(in.ConvertTextToValue("Port B (hw:2,0)").GetInt32(), 1);
    EXPECT_EQ(in.ConvertTextToValue("port b (hw:2,0)").GetInt32(), -1) << "byte-exact";
    EXPECT_EQ(out.ConvertTextToValue("Port B (hw:2,0)").GetInt32(), -1);

    // Stored selections are names, so they find their port at a new index.
    const ParameterValue stored = in.ConvertValueToStorage(ParameterValue(1));
    ASSERT_TRUE(stored.IsString());
    EXPECT_EQ(stored.GetString(), "Port B (hw:2,0)");
    type.inputs = {"Port B (hw:2,0)"};
    type.ScanForDevices();
    // Port B was at index 1 when stored and is the sole port now, so its name leads to index 0.
    EXPECT_EQ(in.ConvertValueFromStorage(stored).GetInt32(), 0);
    // A stored number isn't taken as an index, since it could mean another port by now; it gives
    // -1 even though index 0 exists.
    EXPECT_EQ(in.ConvertValueFromStorage(ParameterValue(0)).GetInt32(), -1);
    EXPECT_EQ(in.ConvertValueToStorage(ParameterValue(-1)).GetString(), "None");

    // A descriptor without a type acts like an empty list: the maximum is -1, and index 0 has no
    // text.
    const MidiDeviceParameterDescriptor<true> orphan("No Type", nullptr);
    EXPECT_EQ(orphan.GetMaxValue(), -1);
    EXPECT_EQ(orphan.ConvertValueToText(ParameterValue(0)), "");
}

TEST(MidiInputDevice, PublishesToListenersClockAndActiveSensing)
{
    TestInput input("In");
    RecordingListener first;
    RecordingListener second;
    input.AddListener(&first);
    input.AddListener(&second);
    // Adding the same listener twice must not double its messages; the exact list expected below
    // would show it.
    input.AddListener(&first);

    input.PublishMessage(&input, Message("90 3C 64"));
    for (const char* realTime : {"F8", "FA", "FB", "FC", "FE", "F9"})
        input.PublishMessage(&input, Message(realTime));
    EXPECT_EQ(first.Received(), std::vector<std::string>({"90 3C 64", "F8", "FA", "FB", "FC", "FE", "F9"}));
    EXPECT_EQ(second.Received().size(), 7u);
    // Listeners get all seven messages, but the clock follower takes just F8, FA, FB and FC. FE
    // starts the timer instead, and F9 does neither.
    EXPECT_EQ(input.GetClockSync().GetEventCount(), 4) << "clock, start, continue and stop";
    EXPECT_TRUE(input.IsTimerRunning());
    EXPECT_EQ(input.GetTimerInterval(), MidiInputDevice::kActiveSensingTimeoutMs);

    input.RemoveListener(&second);
    input.PublishMessage(&input, Message("80 3C 00"));
    EXPECT_EQ(second.Received().size(), 7u);
}

TEST(MidiInputDevice, SilenceAfterActiveSensingReleasesEverything)
{
    TestInput input("In");
    RecordingListener listener;
    input.AddListener(&listener);

    input.PublishMessage(&input, Message("90 3C 64"));
    // Forces the timeout without waiting. No FE has arrived yet, so silence is normal and nothing
    // may be released.
    input.Expire();
    EXPECT_EQ(listener.Received().size(), 1u) << "no active sensing: nothing to watch";

    input.PublishMessage(&input, Message("FE"));
    input.PublishMessage(&input, Message("90 3E 64"));
    input.Expire();
    std::vector<std::string> received = listener.Received();
    // Three messages came from the input itself, 90 3C 64, FE and 90 3E 64; the 48 after them are
    // the releases for 16 channels.
    ASSERT_EQ(received.size(), 3u + 48u);
    EXPECT_EQ(std::vector<std::string>(received.begin() + 3, received.end()), ActiveSensingReleases());

    // The first expiry ended the watch. Without that, every further timeout would send the 48
    // releases again.
    input.Expire();
    EXPECT_EQ(listener.Received().size(), 51u) << "a second expiry waits for another FE";
}

TEST(MidiDeviceGroup, ForwardsMemberInputsAndSendsToEveryOutput)
{
    TestEngineServices engine;
    MidiDeviceGroup group("External MIDI");
    RecordingListener listener;
    group.AddListener(&listener);

    TestInput plain("Plain");
    auto owned = std::make_shared<TestInput>("Owned");
    // Observes the device's lifetime without prolonging it, so that the group's share can be
    // tested alone.
    std::weak_ptr<TestInput> ownedWeak = owned;
    group.RegisterInputDevice(&plain);
    // Registering an input twice counts once, and the null pointer below is ignored, so two inputs
    // remain.
    group.RegisterInputDevice(&plain);
    group.RegisterInputDevice(std::shared_ptr<MidiInputDevice>(owned));
    group.RegisterInputDevice(static_cast<MidiInputDevice*>(nullptr));
    // From here on the group is the sole owner, while the plain input still belongs to the test.
    owned.reset();
    ASSERT_FALSE(ownedWeak.expired()) << "the group keeps it";
    EXPECT_EQ(group.GetNumInputs(), 2u);

    plain.PublishMessage(&plain, Message("90 3C 64"));
    ownedWeak.lock()->PublishMessage(ownedWeak.lock().get(), Message("F8"));
    EXPECT_EQ(listener.Received(), std::vector<std::string>({"90 3C 64", "F8"}));
    EXPECT_EQ(listener.Sources(), std::vector<std::string>({"Plain", "Owned"}));
    EXPECT_EQ(group.GetClockSync().GetEventCount(), 0) << "no clock handling at group level";

    // The temporary from lock() keeps the device alive until the call is done, even though the
    // group gives up its share inside it. At the end of the statement the device is gone.
    group.UnregisterInputDevice(ownedWeak.lock().get());
    EXPECT_TRUE(ownedWeak.expired());
    group.UnregisterInputDevice(&plain);
    plain.PublishMessage(&plain, Message("80 3C 00"));
    EXPECT_EQ(listener.Received().size(), 2u) << "an unregistered input no longer reaches the group";

    RecordingOutput a("A");
    auto b = std::make_shared<RecordingOutput>("B");
    group.RegisterOutputDevice(&a);
    group.RegisterOutputDevice(std::shared_ptr<MidiOutputDevice>(b));
    // A second registration again adds nothing: the output must get one copy of the message sent
    // next.
    group.RegisterOutputDevice(&a);
    group.SendMessage(Message("B0 07 40"));
    EXPECT_EQ(a.Sent(), std::vector<std::string>{"B0 07 40"});
    EXPECT_EQ(b->Sent(), std::vector<std::string>{"B0 07 40"});
    group.UnregisterOutputDevice(&a);
    group.SendMessage(Message("F8"));
    EXPECT_EQ(a.Sent().size(), 1u);
    EXPECT_EQ(b->Sent().size(), 2u);

    // Drops the plain pointer to the input and the group's share in B. The test's own objects were
    // declared after the group and are destroyed before it.
    group.Clear();
    EXPECT_EQ(group.GetNumInputs(), 0u);
    EXPECT_EQ(group.GetNumOutputs(), 0u);
}

TEST(MidiDeviceGroup, MembershipIsAnsweredForFewAndManyInputs)
{
    TestEngineServices engine;
    MidiDeviceGroup group("External MIDI");
    std::vector<std::unique_ptr<TestInput>> inputs;
    for (int i = 0; i < 40; ++i)
        inputs.push_back(std::make_unique<TestInput>("In " + std::to_string(i)));
    TestInput stranger("Stranger");
    EXPECT_FALSE(group.HasInput(nullptr));
    // Up to 32 the lock-free lists answer, beyond it the locked one.
    for (int count : {1, 32, 33, 40})
    {
        SCOPED_TRACE(count);
        for (int i = 0; i < count; ++i)
            group.RegisterInputDevice(inputs[static_cast<std::size_t>(i)].get());
        // Asks about all 40 inputs, so those not registered in this round must be denied as well.
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(group.HasInput(inputs[static_cast<std::size_t>(i)].get()), i < count) << i;
        EXPECT_FALSE(group.HasInput(&stranger));
        // The walk without the lock sees the list the locked one sees, in order.
        const auto walk = [&group](bool withoutLock)
        {
            std::vector<MidiInputDevice*> seen;
            const auto record = [&seen](MidiInputDevice* input) { seen.push_back(input); };
            if (withoutLock)
                group.ForEachInputWithoutLock(record);
            else
                group.ForEachInput(record);
            return seen;
        };
        // Checks the size first, because two walks that both came back empty would also be equal.
        EXPECT_EQ(walk(true).size(), static_cast<std::size_t>(count));
        EXPECT_EQ(walk(true), walk(false));
        // With 33 inputs this removal leaves 32, so membership is also checked as the count falls
        // back to the limit.
        group.UnregisterInputDevice(inputs[0].get());
        EXPECT_FALSE(group.HasInput(inputs[0].get()));
        EXPECT_EQ(walk(true), walk(false));
        group.Clear();
        EXPECT_FALSE(group.HasInput(inputs[static_cast<std::size_t>(count - 1)].get()));
    }
}

TEST(MidiDeviceGroup, ActiveSensingAfterIdleTicks)
{
    TestEngineServices engine;
    MidiDeviceGroup group("External MIDI");
    RecordingOutput out("Out");
    group.RegisterOutputDevice(&out);

    engine.tick = 1000;
    group.ProcessActiveSensing();
    engine.tick = 5000;
    group.ProcessActiveSensing();
    EXPECT_TRUE(out.Sent().empty()) << "a group that never sent stays silent";

    group.SendMessage(Message("90 3C 64"));
    struct Step
    {
        int32_t tick;
        std::size_t sentSoFar;
    };
    // The note was stamped at tick 5000, so active sensing is due at 5203. Sending it sets a new
    // stamp: at 5405 just 202 ticks have passed since then, and the next one is due at 5406. The
    // counts include the note itself.
    const Step steps[] = {
        {5000 + 202, 1}, // 202 idle ticks: not yet
        {5000 + 203, 2}, // 203: active sensing, which restamps
        {5203 + 202, 2},
        {5203 + 203, 3},
    };
    for (const Step& step : steps)
    {
        engine.tick = step.tick;
        group.ProcessActiveSensing();
        EXPECT_EQ(out.Sent().size(), step.sentSoFar) << "at tick " << step.tick;
    }
    EXPECT_EQ(out.Sent().back(), "FE");

    // Across the wrap of the tick counter.
    engine.tick = INT32_MAX - 100;
    group.SetLastMIDIOutTick();
    // The addition is done unsigned because signed overflow is undefined. From INT32_MAX - 100 to
    // this wrapped, negative value is 100 + 103 = 203 ticks, so one more message is due.
    engine.tick = static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) + 103u);
    group.ProcessActiveSensing();
    EXPECT_EQ(out.Sent().size(), 4u);

    // A group without outputs still stamps its sends.
    MidiDeviceGroup empty("Empty");
    engine.tick = 10;
    empty.SendMessage(Message("F8"));
    engine.tick = 213;
    // 213 - 10 makes 203 idle ticks, so active sensing is due here too and has to cope with an
    // empty output list.
    empty.ProcessActiveSensing();
    // The output was declared after the group and is destroyed first, so the group must forget it
    // now.
    group.Clear();
}

TEST(MidiDeviceManager, OwnsTypesAndKeepsTheDefault)
{
    // One instance serves the whole process, so the types and the default set here remain for
    // tests that run later.
    MidiDeviceManager* manager = MidiDeviceManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(MidiDeviceManager::GetInstance(), manager);
    ASSERT_NE(manager->GetDefaultDeviceType(), nullptr);
    EXPECT_STREQ(manager->GetDefaultDeviceType()->GetName(), "Dummy");
    EXPECT_EQ(manager->GetDefaultDeviceType()->GetNumNames(true), 0);
    EXPECT_FALSE(manager->GetDefaultDeviceType()->CreateInputDevice("x"));

    // Passed to the manager and not deleted here; the pointer stays usable after registration.
    auto* type = new ListedDeviceType;
    type->inputs = {"A"};
    manager->RegisterDeviceType(type, false);
    EXPECT_EQ(type->GetNumNames(true), 1) << "registration scans";
    EXPECT_STREQ(manager->GetDefaultDeviceType()->GetName(), "Dummy");
    auto* second = new ListedDeviceType;
    manager->RegisterDeviceType(second, true);
    EXPECT_EQ(manager->GetDefaultDeviceType(), second);
    // The built-in "Dummy" type isn't listed. The exact match also relies on no earlier test
    // having registered a type with the shared manager.
    EXPECT_EQ(manager->GetDeviceTypes(), std::vector<MidiDeviceType*>({type, second}));
    EXPECT_FALSE(manager->IsListeningToUsb());
    // A null type is ignored even when it is to become the default, so the default stays valid.
    manager->RegisterDeviceType(nullptr, true);
    EXPECT_EQ(manager->GetDefaultDeviceType(), second);
}
