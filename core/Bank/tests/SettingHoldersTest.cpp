/*
 * Tests three small groups of settings on their own: the MIDI switches of a mixer strip, the
 * rotary speaker controller and the buses. Settings go in through parameters, out into a protobuf
 * message and back, and fields absent from the message must return to their defaults. Buses also
 * take numbers from a shared BusList, so the order in which they are created and destroyed decides
 * which number each one gets.
 */
#include "Bank/Bus.h"
#include "Bank/MixerMidiControl.h"
#include "Bank/VortelleController.h"

#include "Bank/Performance.pb.h"
#include "BankTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Quorvane
{
namespace
{
using BankTest::Decode;

// One row of the table below. The two flags go to the control's constructor in this order; the
// text only labels a failure.
struct Owner
{
    const char* what;
    bool withCc10;
    bool defaultOn;
};

// The three owners of a mixer MIDI control.
const Owner kOwners[] = {
    {"program", true, true}, {"aux track", true, false}, {"audio output channel", false, false}};

TEST(MixerMidiControl, AbsentFieldsRecallTheOwnersConstructionDefault)
{
    for (const Owner& owner : kOwners)
    {
        MixerMidiControl control("Mixer MIDI Control", owner.withCc10, owner.defaultOn);
        EXPECT_EQ(control.GetNumChildObjects(), owner.withCc10 ? 3 : 2) << owner.what;
        // Flip every switch, then recall the owner's "no such field".
        for (BoolParameter* p : {&control.GetEnableCc7(), &control.GetEnableCc10(), &control.GetEnableCc11()})
            p->SetValue(ParameterValue(owner.defaultOn ? 0 : 1), Object::ChangeTypeInternal, false);
        // The default instance has no field set, so what comes back must be the default given at
        // construction and not one fixed value for all owners.
        control.Recall(TavuProtocolMessage::MixerMidiControl::default_instance());
        EXPECT_EQ(control.IsCc7Enabled(), owner.defaultOn) << owner.what;
        EXPECT_EQ(control.IsCc11Enabled(), owner.defaultOn) << owner.what;
        // For the owner without a CC#10 switch this must read false, even though the loop above
        // has just set that parameter to 1.
        EXPECT_EQ(control.IsCc10Enabled(), owner.withCc10 && owner.defaultOn) << owner.what;

        // A message with only CC#11 set recalls it and defaults the others.
        TavuProtocolMessage::MixerMidiControl partial;
        // The opposite of the default, so that a recalled value can be told apart from a reset
        // one.
        partial.mutable_enable_cc11()->set_value(!owner.defaultOn);
        // The recall above put CC#7 back to its default, so it is flipped again; otherwise its
        // reset would not show.
        control.GetEnableCc7().SetValue(ParameterValue(owner.defaultOn ? 0 : 1), Object::ChangeTypeInternal,
                                        false);
        control.Recall(partial);
        EXPECT_EQ(control.IsCc11Enabled(), !owner.defaultOn) << owner.what;
        EXPECT_EQ(control.IsCc7Enabled(), owner.defaultOn) << owner.what;

        // CC#11 still holds the non-default value from the partial message, which gives the reset
        // something to undo.
        control.ResetToDefaults();
        EXPECT_EQ(control.IsCc11Enabled(), owner.defaultOn) << owner.what;
    }
}

TEST(MixerMidiControl, WithoutTheCc10SwitchNothingOfItIsStoredOrRecalled)
{
    MixerMidiControl control("Mixer MIDI Control", false, false);
    EXPECT_STREQ(control.GetEnableCc10().GetName(), "Enable CC10 (unused)");
    // The parameter exists, so its getter has something to return, but it has no parent. That is
    // why such a control counts two children and not three.
    EXPECT_EQ(control.GetEnableCc10().GetParent(), nullptr);
    TavuProtocolMessage::MixerMidiControl stored;
    control.GetEnableCc7().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    control.Store(stored);
    EXPECT_FALSE(stored.has_enable_cc10());
    const std::string text = Decode(stored, "Bank/MixerMidiControl.proto");
    EXPECT_NE(text.find("enable_cc7 {\n  value: true\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("enable_cc10"), std::string::npos) << text;

    TavuProtocolMessage::MixerMidiControl withCc10;
    // The message asks for CC#10 on. The raw parameter value is checked as well as the getter, to
    // show that nothing was written to it.
    withCc10.mutable_enable_cc10()->set_value(true);
    control.Recall(withCc10);
    EXPECT_FALSE(control.IsCc10Enabled());
    EXPECT_EQ(control.GetEnableCc10().GetInt(), 0) << "ignored when recalling";
}

TEST(VortelleController, StoresBothSettingsAndDecodes)
{
    VortelleController controller;
    EXPECT_STREQ(controller.GetName(), "Vortelle Controller");
    EXPECT_STREQ(controller.GetStorageTypeName(), "VortelleSettings");
    controller.GetEnableRotarySpeaker().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    // Out of range on purpose: 9 is clipped when it is set, so the stored message below already
    // holds 3.
    controller.GetRotationType().SetValue(ParameterValue(9), Object::ChangeTypeInternal, false);
    EXPECT_EQ(controller.GetRotationType().GetInt(), 3) << "clipped to 0..3";
    TavuProtocolMessage::VortelleSettings stored;
    controller.Store(stored);
    const std::string text = Decode(stored, "Bank/VortelleSettings.proto");
    EXPECT_NE(text.find("enable_rotary_speaker {\n  value: true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rotation_type {\n  value: 3\n"), std::string::npos) << text;

    VortelleController copy("Copy");
    copy.Recall(stored);
    EXPECT_EQ(copy.GetEnableRotarySpeaker().GetInt(), 1);
    EXPECT_EQ(copy.GetRotationType().GetInt(), 3);
    // The copy holds 1 and 3 at this point, so an empty message has to reset both settings.
    copy.Recall(TavuProtocolMessage::VortelleSettings());
    EXPECT_EQ(copy.GetEnableRotarySpeaker().GetInt(), 0);
    EXPECT_EQ(copy.GetRotationType().GetInt(), 0);
}

TEST(Bus, FourPhysicalBusesLowestFirstAndAFifthGetsNone)
{
    BusList list;
    // Pointers let the test destroy single buses in an order of its choice. The list is declared
    // first and so outlives the buses, which give their numbers back to it.
    std::vector<std::unique_ptr<Bus>> buses;
    for (const char* name : {"0", "1", "2", "3", "4"})
        buses.push_back(std::make_unique<Bus>(name, list));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buses[static_cast<size_t>(i)]->GetPhysicalBus(), i);
    // Creating a bus beyond the fourth does not fail; it just has -1 in place of a physical
    // number.
    EXPECT_EQ(buses[4]->GetPhysicalBus(), -1);

    buses[4].reset(); // gives nothing back
    EXPECT_EQ(list.GetNumAllocatedPhysicalBuses(), 4);
    // Destroying a bus that holds a number frees it, so the count drops from 4 to 3, while the
    // fifth bus left it at 4.
    buses[1].reset();
    EXPECT_EQ(list.GetNumAllocatedPhysicalBuses(), 3);
    Bus next("5", list);
    // Numbers 0, 2 and 3 are still held, so the lowest free one is 1, whatever the new bus is
    // called.
    EXPECT_EQ(next.GetPhysicalBus(), 1) << "the freed number returns";
}

TEST(Bus, NameRoundTrip)
{
    BusList list;
    Bus bus("0", list);
    EXPECT_EQ(bus.GetNameParameter().GetValue().GetString(), "");
    bus.GetNameParameter().SetValue(ParameterValue("Drums"), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::Performance_Bus stored;
    bus.Store(stored);
    EXPECT_EQ(stored.name().value(), "Drums");
    Bus copy("1", list);
    copy.Recall(stored);
    EXPECT_EQ(copy.GetNameParameter().GetValue().GetString(), "Drums");
    // The copy is called "Drums" at this point, so a message without a name must clear it.
    copy.Recall(TavuProtocolMessage::Performance_Bus());
    EXPECT_EQ(copy.GetNameParameter().GetValue().GetString(), "");
}
} // namespace
} // namespace Quorvane
