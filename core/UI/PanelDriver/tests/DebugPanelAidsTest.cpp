/*
 * Checks that debug settings own the panel aids built through an installed factory and carry their
 * MIDI assignments through a store and recall. The factory, the panel event manager and the
 * injection gate are process-wide, so a test that changes one of them puts it back before it ends.
 * The factory has to be set before a settings object is constructed, because the tests look for
 * the aids right after construction. Messages pass between settings objects as serialized bytes or
 * as a parsed message, and one test hands the bytes to protoc to read them from the schema alone.
 */
#include "UI/PanelDriver/DebugPanelAids.h"

#include "Engine/DebugSettings.h"
#include "RecordingPanelDriver.h"
#include "UI/PanelDriver/PanelCommandSender.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelEventMidiOutput.h"
#include "Util/PanelInjectionGate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace Quorvane;

namespace
{
// Scope guard for the static factory. Declared ahead of the settings in each test that uses it, so
// the settings are destroyed first, and an ASSERT that returns early still clears the factory.
struct InstalledDebugPanelAids
{
    InstalledDebugPanelAids() { DebugPanelAids::Install(); }
    ~InstalledDebugPanelAids() { DebugSettings::SetPanelAidsFactory(nullptr); }
};

// Searches by walking the list with Notify and comparing addresses. The handler is never
// dereferenced, so the address of a destroyed one may be passed. The hit is kept with an or, since
// later entries would otherwise overwrite it.
bool HandlerListHolds(PanelEventManager& manager, EventHandlerBase* handler)
{
    bool found = false;
    manager.GetHandlerList(PanelEventManager::kCallbackQueued)
        .Notify([&](EventHandlerBase* listed) { found = found || listed == handler; });
    return found;
}
} // namespace

TEST(DebugPanelAids, TheDebugSettingsHoldTheAidsAndStoreTheAssignmentsThroughThem)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    InstalledDebugPanelAids installed;
    // Only these bytes pass from the first settings object to the second, so whatever the second
    // one holds came through the stored message.
    std::string bytes;
    {
        DebugSettings settings;
        auto* aids = dynamic_cast<DebugPanelAids*>(settings.GetPanelAids());
        ASSERT_NE(aids, nullptr);
        for (const char* name : {"MIDI -> Panel", "Panel -> MIDI", "Panel Command"})
            EXPECT_GE(settings.GetIndexOfChildObject(name), 0) << name;
        EXPECT_TRUE(HandlerListHolds(*manager, &aids->GetPanelToMidi()));

        auto& list = aids->GetMidiToPanel().GetAssignments();
        ASSERT_EQ(list.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
        // Only the second assignment is changed, so finding 33 at index 1 of the message also
        // shows that the list order survives.
        list.GetChild(1)->SetType(ExternalMidiPanelDriver::kRelativeCCToEncoder);
        list.GetChild(1)->GetObject()->GetCCNumber().SetValue(ParameterValue(33), Object::ChangeTypeInternal,
                                                              false);
        TavuProtocolMessage::DebugSettings message;
        settings.Store(message);
        ASSERT_EQ(message.midi_to_panel_assignment().assignment_size(), 2);
        EXPECT_EQ(message.midi_to_panel_assignment().assignment(1).cc_number().value(), 33);
        bytes = message.SerializeAsString();
    }
    {
        DebugSettings settings;
        TavuProtocolMessage::DebugSettings message;
        ASSERT_TRUE(message.ParseFromString(bytes));
        settings.Recall(message);
        auto* aids = dynamic_cast<DebugPanelAids*>(settings.GetPanelAids());
        ASSERT_NE(aids, nullptr);
        EXPECT_EQ(aids->GetMidiToPanel().GetAssignments().GetNumChildObjects(), 2);
        // Storing again after the recall must give the same assignments; only that part of the
        // message is compared.
        TavuProtocolMessage::DebugSettings again;
        settings.Store(again);
        EXPECT_EQ(again.midi_to_panel_assignment().SerializeAsString(),
                  message.midi_to_panel_assignment().SerializeAsString());
    }
}

TEST(DebugPanelAids, GoneSettingsLeaveTheManager)
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    InstalledDebugPanelAids installed;
    // Kept outside the inner scope so that the address can still be looked up once its settings
    // are gone.
    EventHandlerBase* mirror = nullptr;
    {
        DebugSettings settings;
        auto* aids = dynamic_cast<DebugPanelAids*>(settings.GetPanelAids());
        ASSERT_NE(aids, nullptr);
        mirror = &aids->GetPanelToMidi();
        // Registered here and not unregistered by the test: the destruction of the settings has to
        // take the driver out of the manager.
        manager->RegisterDriver(&aids->GetMidiToPanel(), false);
    }
    EXPECT_FALSE(HandlerListHolds(*manager, mirror));
    Testing::RecordingPanelDriver driver;
    manager->RegisterDriver(&driver, false);
    // Drawing makes the manager call its registered drivers. An entry left from the destroyed
    // settings would be called here as well.
    manager->DrawLcdSetContrast(1, 2);
    EXPECT_EQ(driver.Calls(), std::vector<std::string>{"contrast 1 2"});
    // The driver is a local and the manager outlives the test, so it must be taken out before the
    // scope ends.
    manager->UnregisterDriver(&driver);
}

TEST(DebugPanelAids, WithoutTheAidsTheRecalledAssignmentsAreKeptAsRead)
{
    // Clears the static factory explicitly, so the result does not depend on which test ran
    // before.
    DebugSettings::SetPanelAidsFactory(nullptr);
    DebugSettings settings;
    EXPECT_EQ(settings.GetPanelAids(), nullptr);
    TavuProtocolMessage::DebugSettings message;
    // With no aids to interpret the assignments, the settings have to hold the message part
    // themselves and give it back in Store. "Pads" is the value traced through.
    message.mutable_midi_to_panel_assignment()->mutable_input_device()->set_value("Pads");
    settings.Recall(message);
    TavuProtocolMessage::DebugSettings again;
    settings.Store(again);
    EXPECT_EQ(again.midi_to_panel_assignment().input_device().value(), "Pads");
}

TEST(DebugPanelAids, TheDebugSettingOpensThePanelInjectionGate)
{
    DebugSettings settings;
    EXPECT_FALSE(PanelInjectionGate::IsOpen()) << "off by default";
    settings.GetAllowRemotePanelInjection().SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    EXPECT_TRUE(PanelInjectionGate::IsOpen());
    // Closing the gate is checked, and it also leaves the process-wide gate closed, as the first
    // expectation of this test needs when the tests are repeated in one process.
    settings.GetAllowRemotePanelInjection().SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(PanelInjectionGate::IsOpen());
}

// Needs a protoc program and the schema roots, which the build supplies as the QUORVANE_PROTOC and
// QUORVANE_SCHEMA_ROOTS macros.
TEST(DebugPanelAids, TheStoredAssignmentsDecodeWithProtocOnTheSchema)
{
    InstalledDebugPanelAids installed;
    std::string bytes;
    {
        DebugSettings settings;
        auto* aids = dynamic_cast<DebugPanelAids*>(settings.GetPanelAids());
        ASSERT_NE(aids, nullptr);
        auto& list = aids->GetMidiToPanel().GetAssignments();
        ASSERT_EQ(list.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
        list.GetChild(0)->GetObject()->GetCCNumber().SetValue(ParameterValue(20), Object::ChangeTypeInternal,
                                                              false);
        list.GetChild(0)->GetObject()->GetPanelItemID().SetValue(ParameterValue(4),
                                                                 Object::ChangeTypeInternal, false);
        list.GetChild(1)->SetType(ExternalMidiPanelDriver::kCCToAnalogValue);
        TavuProtocolMessage::DebugSettings message;
        settings.Store(message);
        bytes = message.SerializeAsString();
    }
    // The process id keeps test processes that run at the same time from sharing a file.
    const std::string file = ::testing::TempDir() + "/debug_settings_" + std::to_string(::getpid()) + ".bin";
    {
        // Binary mode and the string's own length keep zero bytes and line ends intact. The block
        // closes the stream, so the data is flushed before protoc reads it.
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    const std::string text = file + ".txt";
    // With --decode, protoc reads the binary message from standard input and prints text to
    // standard output, hence the two shell redirections.
    const std::string command = std::string(QUORVANE_PROTOC) + " " + QUORVANE_SCHEMA_ROOTS +
                                " --decode=TavuProtocolMessage.DebugSettings Engine/DebugSettings.proto < " +
                                file + " > " + text;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(text);
    const std::string decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    std::remove(text.c_str());
    // Field 1 holds both assignments, the first a switch on CC 20 for item 4.
    const auto first = decoded.find("midi_to_panel_assignment {\n  input_device {");
    ASSERT_NE(first, std::string::npos) << decoded;
    // The first pattern has cc_number directly after the opening brace, so it matches only when no
    // type line is printed ahead of it, as for an assignment whose type was not set.
    for (const char* field :
         {"  assignment {\n    cc_number {\n      value: 20\n", "    panel_item_id {\n      value: 4\n"})
        EXPECT_NE(decoded.find(field, first), std::string::npos) << field << decoded;
    EXPECT_NE(decoded.find("  assignment {\n    type: ASSIGNMENT_TYPE_CC_TO_ANALOG_VALUE\n"),
              std::string::npos)
        << decoded;
}
