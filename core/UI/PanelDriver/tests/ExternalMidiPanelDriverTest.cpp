/*
 * Feeds MIDI messages to an ExternalMidiPanelDriver and compares the panel events it reports with
 * short texts. The fixture is the driver's listener: Add() makes an assignment from a controller
 * to a panel item, Select() picks an input by index, and Play() publishes a message on that input,
 * after which the event is expected in events. Play() therefore needs a selected device. Other
 * tests store and recall the assignments while inputs vanish and return, and the last one calls
 * the driver directly to count heap calls.
 */
#include "UI/PanelDriver/ExternalMidiPanelDriver.h"

#include "HeapCallCounter.h"
#include "MidiTestSupport.h"
#include "Util/PanelInjectionGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Quorvane;

namespace
{
using Type = ExternalMidiPanelDriver::AssignmentType;

// The driver on a listed port type; its events are noted as short texts.
class MidiPanelFixture : public ::testing::Test, public PanelDriverBase::Listener
{
  protected:
    MidiPanelFixture()
    {
        // The gate has to be open for events to get through; the destructor closes it again so
        // that the next test does not inherit it.
        PanelInjectionGate::SetRemoteInjectionAllowed(true);
        type.inputs = {"Keys", "Pads"};
        // The scan turns the names into devices before the driver is made, so index 0 is "Keys"
        // and index 1 is "Pads".
        type.ScanForDevices();
        driver = std::make_unique<ExternalMidiPanelDriver>(&type);
        static_cast<PanelDriverBase&>(*driver).AddListener(this);
    }
    ~MidiPanelFixture() override
    {
        static_cast<PanelDriverBase&>(*driver).RemoveListener(this);
        driver.reset();
        PanelInjectionGate::SetRemoteInjectionAllowed(false);
    }

    // The texts read "switch id type", "analog channel value", "encoder id value" and "key note
    // velocity type". An event of another kind leaves no text.
    void HandlePanelDriverEvent(const TavuProtocolMessage::PanelEvent& event) override
    {
        if (event.has_switch_event())
            events.push_back("switch " + std::to_string(event.switch_event().switch_id()) + " " +
                             std::to_string(event.switch_event().type()));
        else if (event.has_analog_value_event())
            events.push_back("analog " + std::to_string(event.analog_value_event().channel()) + " " +
                             std::to_string(event.analog_value_event().value()));
        else if (event.has_encoder_event())
            events.push_back("encoder " + std::to_string(event.encoder_event().encoder_id()) + " " +
                             std::to_string(event.encoder_event().value()));
        else if (event.has_keyboard_event())
            events.push_back("key " + std::to_string(event.keyboard_event().note()) + " " +
                             std::to_string(event.keyboard_event().velocity()) + " " +
                             std::to_string(event.keyboard_event().type()));
    }

    ExternalMidiPanelDriver::DynamicAssignment* Add(Type assignmentType, int cc, int item)
    {
        auto& list = driver->GetAssignments();
        EXPECT_EQ(list.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        auto* entry = list.GetChild(list.GetNumChildObjects() - 1);
        // The type is set before the numbers, because a change of type starts the assignment
        // afresh with controller 0 and item 0.
        entry->SetType(assignmentType);
        entry->GetObject()->GetCCNumber().SetValue(ParameterValue(cc), Object::ChangeTypeInternal, false);
        entry->GetObject()->GetPanelItemID().SetValue(ParameterValue(item), Object::ChangeTypeInternal,
                                                      false);
        return entry;
    }

    void Select(int index)
    {
        driver->GetMidiInputDevice().SetValue(ParameterValue(index), Object::ChangeTypeInternal, false);
    }

    void Play(const char* hex)
    {
        // The message goes out through the selected device, as from a real input, so a wrong
        // selection makes a test fail as well as a wrong assignment.
        auto device = driver->GetMidiInputDevice().GetSelectedDevice();
        ASSERT_TRUE(device);
        device->PublishMessage(device.get(), MidiTest::Message(hex));
    }

    MidiTest::ListedDeviceType type;
    std::unique_ptr<ExternalMidiPanelDriver> driver;
    std::vector<std::string> events;
};
} // namespace

TEST_F(MidiPanelFixture, TheFirstAssignmentOfAControllerTakesItAlone)
{
    Select(0);
    auto* first = Add(Type::kCCToSwitch, 7, 1);
    Add(Type::kCCToSwitch, 7, 2);
    // A control change for controller 7 with value 127. Both assignments name controller 7, yet
    // only the first one's switch is pressed.
    Play("B0 07 7F");
    EXPECT_EQ(events, std::vector<std::string>{"switch 1 1"});
    // Moving the first assignment to controller 8 frees controller 7 for the second, with no need
    // to set the second one again.
    first->GetObject()->GetCCNumber().SetValue(ParameterValue(8), Object::ChangeTypeInternal, false);
    Play("B3 07 7F");
    EXPECT_EQ(events, (std::vector<std::string>{"switch 1 1", "switch 2 1"})) << "the channel is ignored";
    Play("B0 09 7F");
    EXPECT_EQ(events.size(), 2u) << "no assignment on 9";
}

TEST_F(MidiPanelFixture, ControlChangesDriveSwitchesAnalogValuesAndEncoders)
{
    Select(0);
    Add(Type::kCCToSwitch, 1, 4);
    Add(Type::kCCToAnalogValue, 2, 200);
    Add(Type::kRelativeCCToEncoder, 3, 5);
    // The values are 0, 127, 100 and 0. The first 0 finds the switch already released, 127 presses
    // it, 100 keeps it pressed and the last 0 releases it, so four messages give two events.
    for (const char* hex : {"B0 01 00", "B0 01 7F", "B0 01 64", "B0 01 00"})
        Play(hex);
    // Controller values 0 to 127 are spread over 0 to 1023: 64 * 1023 / 127 is 515.5, which
    // arrives as 515.
    for (const char* hex : {"B0 02 7F", "B0 02 40", "B0 02 00"})
        Play(hex);
    EXPECT_EQ(events, (std::vector<std::string>{"switch 4 1", "switch 4 0", "analog 200 1023",
                                                "analog 200 515", "analog 200 0"}));
    events.clear();
    Play("B0 03 40");
    Play("B0 03 00");
    EXPECT_EQ(events, std::vector<std::string>{"encoder 5 1"}) << "64 steps +1, 0 nothing";
}

TEST_F(MidiPanelFixture, EncoderDirectionsFollowTheirLabels)
{
    // The first step of a driver leaves at once; later ones within 50 ms
    // would merge, so each direction is checked on a fresh driver.
    for (int direction : {0, 1})
    {
        // The listener leaves the old driver before that is destroyed and joins the new one, so
        // the fixture's destructor again finds it registered.
        static_cast<PanelDriverBase&>(*driver).RemoveListener(this);
        driver = std::make_unique<ExternalMidiPanelDriver>(&type);
        static_cast<PanelDriverBase&>(*driver).AddListener(this);
        events.clear();
        Select(0);
        auto* entry = Add(Type::kCCToEncoderUnidirectional, 4, 6);
        // The downcast holds because Add() has just given the entry the unidirectional encoder
        // type.
        auto& held =
            static_cast<ExternalMidiPanelDriver::CCToEncoderUnidirectionalAssignment&>(*entry->GetObject());
        held.GetDirection().SetValue(ParameterValue(direction), Object::ChangeTypeInternal, false);
        Play("B0 04 00");
        Play("B0 04 7F");
        // The text is taken from the parameter's own descriptor, so the label shown and the sign
        // of the step are checked together: 0 is "-" and steps -1, 1 is "+" and steps 1.
        const std::string label =
            held.GetDirection().GetParameterDescriptor()->ConvertValueToText(ParameterValue(direction));
        EXPECT_EQ(events, std::vector<std::string>{direction == 0 ? "encoder 6 -1" : "encoder 6 1"});
        EXPECT_EQ(label, direction == 0 ? "-" : "+");
    }
}

TEST_F(MidiPanelFixture, NotesBecomeKeyboardEventsAndOtherMessagesAreIgnored)
{
    Select(0);
    // A note on with velocity 0 is a note off in MIDI and is reported as a release with velocity
    // 64, while a real note off keeps its own velocity, 0x20 = 32. The clock byte, the system
    // exclusive message, the control change without a value and the pitch bend give no event.
    for (const char* hex : {"90 3C 64", "90 3C 00", "80 3E 20", "F8", "F0 01 02 F7", "B0 07", "E0 00 40"})
        Play(hex);
    EXPECT_EQ(events, (std::vector<std::string>{"key 60 100 1", "key 60 64 0", "key 62 32 0"}));
}

TEST_F(MidiPanelFixture, NothingIsInjectedWhileTheGateIsClosed)
{
    Select(0);
    Add(Type::kCCToSwitch, 1, 4);
    // Closed only after the input and the assignment are in place, so nothing but the gate can
    // account for the silence. Both a mapped control change and a note are tried.
    PanelInjectionGate::SetRemoteInjectionAllowed(false);
    Play("B0 01 7F");
    Play("90 3C 64");
    EXPECT_TRUE(events.empty());
}

TEST_F(MidiPanelFixture, ChangingTheTypeStartsTheAssignmentAfresh)
{
    auto* entry = Add(Type::kCCToSwitch, 20, 30);
    entry->SetType(Type::kCCToAnalogValue);
    EXPECT_EQ(entry->GetObject()->GetCCNumber().GetInt(), 0);
    EXPECT_EQ(entry->GetObject()->GetPanelItemID().GetInt(), 0);
    Select(0);
    // 0x14 is controller 20, the number the entry had before its type changed.
    Play("B0 14 7F");
    EXPECT_TRUE(events.empty()) << "the old assignment left controller 20";
}

TEST_F(MidiPanelFixture, AnUnpluggedDeviceIsStoredByNameAndSelectedWhenItReturns)
{
    Select(1);
    Add(Type::kCCToSwitch, 7, 4);
    Add(Type::kCCToEncoderUnidirectional, 8, 2);
    // "Pads" vanishes while it is selected. The index falls to -1, but the name has to be kept, or
    // there would be nothing to store.
    type.inputs = {"Keys"};
    type.ScanForDevices();
    EXPECT_EQ(driver->GetMidiInputDevice().GetInt(), -1);

    TavuProtocolMessage::MidiToPanelAssignment stored;
    driver->Store(stored);
    EXPECT_EQ(stored.input_device().value(), "Pads");
    ASSERT_EQ(stored.assignment_size(), 2);
    EXPECT_EQ(stored.assignment(1).type(),
              TavuProtocolMessage::MidiToPanelAssignment::ASSIGNMENT_TYPE_CC_TO_ENCODER_UNIDIRECTIONAL);
    EXPECT_EQ(stored.assignment(1).additional_int_parameter_size(), 1);

    // Recalled while "Pads" is still missing, so the second driver also has to carry a name that
    // matches no device.
    ExternalMidiPanelDriver recalled(&type);
    recalled.Recall(stored);
    EXPECT_EQ(recalled.GetMidiInputDevice().GetInt(), -1);
    ASSERT_EQ(recalled.GetAssignments().GetNumChildObjects(), 2);
    EXPECT_EQ(recalled.GetAssignments().GetChild(0)->GetObject()->GetCCNumber().GetInt(), 7);
    // Storing again and comparing the bytes covers the device name and all assignment fields at
    // once, including the extra integer.
    TavuProtocolMessage::MidiToPanelAssignment again;
    recalled.Store(again);
    EXPECT_EQ(again.SerializeAsString(), stored.SerializeAsString()) << "the same bytes round-trip";

    // "Pads" comes back at index 0, not at its old index 1, so finding it again proves that the
    // selection follows the name. Both drivers must select it without a further call.
    type.inputs = {"Pads", "Keys"};
    type.ScanForDevices();
    EXPECT_EQ(recalled.GetMidiInputDevice().GetInt(), 0);
    EXPECT_EQ(driver->GetMidiInputDevice().GetInt(), 0);
    ASSERT_TRUE(recalled.GetMidiInputDevice().GetSelectedDevice());
    EXPECT_EQ(recalled.GetMidiInputDevice().GetSelectedDevice()->GetName(), "Pads");
}

TEST_F(MidiPanelFixture, StoredListsOutsideTheLimitsAreCut)
{
    TavuProtocolMessage::MidiToPanelAssignment stored;
    // A name of 1 << 20 characters, to be cut to kMaxDeviceNameLength.
    stored.mutable_input_device()->set_value(std::string(1 << 20, 'x'));
    for (int i = 0; i < ExternalMidiPanelDriver::kMaxAssignments + 100; ++i)
    {
        auto* assignment = stored.add_assignment();
        assignment->set_type(static_cast<TavuProtocolMessage::MidiToPanelAssignment_AssignmentType>(i % 6));
        // Controller numbers run up to 199 and item numbers go below zero, so many entries fall
        // outside the valid ranges.
        assignment->mutable_cc_number()->set_value(i % 200);
        assignment->mutable_panel_item_id()->set_value(-i);
    }
    driver->Recall(stored);
    EXPECT_EQ(driver->GetMidiInputDevice().GetInt(), -1);
    EXPECT_EQ(driver->GetMidiInputDevice().GetSelectedName().size(),
              ExternalMidiPanelDriver::kMaxDeviceNameLength);
    auto& list = driver->GetAssignments();
    ASSERT_EQ(list.GetNumChildObjects(), ExternalMidiPanelDriver::kMaxAssignments);
    EXPECT_EQ(static_cast<int>(list.GetChild(4)->GetType()), 0)
        << "an unknown type leaves the type as it was";
    // Entry 150 was stored with controller 150 and item -150; both must have been brought into
    // range.
    EXPECT_LE(list.GetChild(150)->GetObject()->GetCCNumber().GetInt(), 127);
    EXPECT_GE(list.GetChild(150)->GetObject()->GetPanelItemID().GetInt(), 0);
    // Entries are named after their index in the list.
    EXPECT_STREQ(list.GetChild(511)->GetName(), "511");
}

namespace
{
// Counts without keeping, as a listener on the input's thread must.
class CountingPanelListener : public PanelDriverBase::Listener
{
  public:
    void HandlePanelDriverEvent(const TavuProtocolMessage::PanelEvent&) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F(MidiPanelFixture, AControlChangeOnTheInputThreadAllocatesNothing)
{
    Add(Type::kCCToSwitch, 1, 4);
    Add(Type::kCCToAnalogValue, 2, 9);
    // The fixture's own listener builds strings and grows a vector, which would be counted as heap
    // calls.
    static_cast<PanelDriverBase&>(*driver).RemoveListener(this);
    CountingPanelListener counting;
    static_cast<PanelDriverBase&>(*driver).AddListener(&counting);
    // The messages are built before counting starts, so that only the driver's handling is
    // measured.
    const uint8_t bytes[4][3] = {{0xB0, 1, 127}, {0xB0, 1, 0}, {0xB0, 2, 64}, {0x90, 60, 100}};
    const MidiMessage messages[4] = {MidiMessage(bytes[0], 3), MidiMessage(bytes[1], 3),
                                     MidiMessage(bytes[2], 3), MidiMessage(bytes[3], 3)};
    // One round without counting, so that anything set up on first use does not count against the
    // later rounds.
    for (const MidiMessage& message : messages)
        driver->HandleMidiMessage(nullptr, message);
    long heapCalls = 0;
    for (int round = 0; round < 8; ++round)
    {
        Testing::StartCountingHeapCalls();
        for (const MidiMessage& message : messages)
            driver->HandleMidiMessage(nullptr, message);
        heapCalls += Testing::StopCountingHeapCalls();
    }
    EXPECT_EQ(heapCalls, 0);
    // The uncounted round and the 8 counted ones make 9 rounds of 4 messages with one event each,
    // 36 in all. The analog value 64 is thus reported every round, although it does not change.
    EXPECT_EQ(counting.count, 9 * 4);
    static_cast<PanelDriverBase&>(*driver).RemoveListener(&counting);
    // The fixture's listener is put back because its destructor removes it.
    static_cast<PanelDriverBase&>(*driver).AddListener(this);
}
