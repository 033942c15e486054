/*
 * Exercises the product's root object: the choice of first panel mode and application from the
 * boot mode, the child objects and their order, and settings that go out through Store and come
 * back through Recall. The round-trip tests fill a Product message from one root, alter it and
 * recall it into a second root, which is then checked. One test has protoc decode the stored
 * bytes, so they are held against the schema and not against the code that wrote them. Boot mode
 * and object server are process-wide, so a test has to reset or allow for them.
 */
#include "application/Products/M27350/ServerObject/M27350RootObject.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"
#include "application/Products/M27350/ServerObject/M27350SceneSection.h"
#include "application/Products/M27350/ServerObject/M27350TubeLEDParameters.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/PerformanceSelect.h"
#include "ServerObject/M27350Product.pb.h"
#include "SystemServices/BootMode.h"
#include "application/Products/M27350/ServerObject/Sections/M27350InstrumentSection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Quorvane::M27350
{
namespace RootObjectTestImpl
{
void SetRootValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

TEST(M27350RootObject, BootModeAndBoardChooseTheFirstPanelModeAndApplication)
{
    struct Case
    {
        const char* bootMode;
        bool autoImportFolder;
        int productId;
        int panelMode;
        bool hold;
        const char* app; // null: none chosen
    };
    // Calibration comes before a waiting import folder: touch-calibration with the folder present
    // gives 15, not 22. The folder turns a normal boot into mode 22, as the auto-import boot mode
    // does by itself, and the remaining names, empty and unknown ones too, give 17. The
    // application depends on the board as well: proto1_test finds one on board 1 and none on board
    // 16.
    const Case cases[] = {
        {"pedal-calibration", false, 1, 14, true, "Main product"},
        {"touch-calibration", true, 1, 15, true, "Main product"},
        {"auto-import", false, 1, 22, false, "Main product"},
        {"normal", true, 1, 22, false, "Main product"},
        {"normal", false, 1, 17, false, "Main product"},
        {"", false, -1, 17, false, "Main product"},
        {"no-such-mode", false, 1, 17, false, "Main product"},
        {"proto1_test", false, 1, 17, false, "Proto1 Test"},
        {"factory-test", false, 1, 17, false, "DIAG"},
        {"factory-test-rj", false, 1, 17, false, "DIAG"},
        {"audio-test", false, 1, 17, false, "DIAG"},
        {"cpujack-test", false, 1, 17, false, "DIAG"},
        {"panel-test", false, 1, 17, false, "DIAG"},
        {"factory-test-res", false, 1, 17, false, nullptr},
        {"proto1_test", false, 16, 17, false, nullptr},
        {"normal", false, 16, 17, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.bootMode) + " board " + std::to_string(c.productId));
        const RootObject::FirstPanelMode first =
            RootObject::ChooseFirstPanelMode(c.bootMode, c.autoImportFolder);
        EXPECT_EQ(first.mode, c.panelMode);
        EXPECT_EQ(first.holdStartupPerformance, c.hold);
        // A marker that must survive when no application is chosen, which shows that name is
        // written on success alone.
        std::string name = "kept";
        const bool chosen = RootObject::ChooseInitialPanelApp(c.bootMode, c.productId, name);
        EXPECT_EQ(chosen, c.app != nullptr);
        EXPECT_EQ(name, c.app != nullptr ? c.app : "kept");
    }
}

TEST(M27350RootObject, ChildrenAndProductParameters)
{
    // The root takes its first panel mode from the boot mode while it is constructed, so the name
    // is set just before and cleared straight after. It is process-wide and would otherwise steer
    // roots built by later tests; the panel mode stays 14 after the clearing.
    BootMode::SetBootModeName("pedal-calibration");
    RootObject root;
    BootMode::SetBootModeName("");
    EXPECT_STREQ(root.GetName(), "M27350");
    EXPECT_EQ(root.GetPanelMode().GetInt(), 14);
    EXPECT_EQ(root.GetLogoLedSwitch().GetInt(), 1);
    EXPECT_EQ(root.GetEnableMidiRouter().GetInt(), 0);
    EXPECT_EQ(root.GetPanelAppType().GetInt(), 0);
    EXPECT_EQ(root.GetSceneControl().GetScenes().GetNumItems(), 16);
    EXPECT_STREQ(root.GetSceneControl().GetScenes().GetName(), "Scenes");
    std::vector<std::string> names;
    for (int i = 0; i < root.GetNumChildObjects(); ++i)
        names.emplace_back(root.GetMutableChildObject(i)->GetName());
    const std::vector<std::string> expected = {"Panel Application Type",
                                               "Dynamics",
                                               "Keyboard",
                                               "Transpose",
                                               "Matrix Control",
                                               "Scene Control",
                                               "Organ",
                                               "Electric Piano",
                                               "Acoustic Piano",
                                               "Key/Layer",
                                               "Effect",
                                               "Delay",
                                               "Reverb",
                                               "Demo Song",
                                               "JEX Logo LED",
                                               "Logo Params",
                                               "WPS successed",
                                               "Ad-Hoc successed",
                                               "Ad-Hoc pass",
                                               "Enable MIDI Router",
                                               "Panel Mode"};
    EXPECT_EQ(names, expected);
    // A path steps down through child names parted by a bar and must end at the very object the
    // accessor returns, hence the comparison of addresses.
    EXPECT_EQ(root.GetMutableChildObjectByPath("Keyboard|Pedals|Damper"),
              &root.GetKeyboard().GetDamperPedal());
}

TEST(M27350RootObject, StoreAndRecallRoundTripAndKeepWhatHasNoObjectYet)
{
    RootObject root;
    // These values differ from those of a fresh root, where the switch is 1 and the router 0, so a
    // field lost on the way would show in the copy.
    SetRootValue(root.GetLogoLedSwitch(), 0);
    SetRootValue(root.GetEnableMidiRouter(), 1);
    SetRootValue(root.GetKeyboard().GetLowerMidiChannel(), 5);
    TavuProtocolMessage::M27350::Product input;
    root.Store(input); // the fields with objects
    // Store has already written nine records here, empty until calibrated. They are cleared first,
    // or the ones added below would come after them.
    input.mutable_sensor_calibration_data()->clear_data();
    // Bar 4 gets 63 bytes and the other eight get 64, with a letter of their own: bar 0 is filled
    // with a, bar 8 with i. A mixed-up order would therefore show as well as a wrong length.
    for (int bar = 0; bar < 9; ++bar)
        input.mutable_sensor_calibration_data()->add_data(
            std::string(bar == 4 ? 63 : 64, static_cast<char>('a' + bar)));
    input.mutable_performance_select()->set_value(std::string(16, '\x11'));

    RootObject copy;
    copy.Recall(input);
    EXPECT_EQ(copy.GetLogoLedSwitch().GetInt(), 0);
    EXPECT_EQ(copy.GetEnableMidiRouter().GetInt(), 1);
    EXPECT_EQ(copy.GetKeyboard().GetLowerMidiChannelIndex(), 5);
    RootObject::Uuid uuid;
    uuid.fill(0x11);
    EXPECT_EQ(copy.GetStartupPerformanceUuid(), uuid);

    TavuProtocolMessage::M27350::Product output;
    copy.Store(output);
    // The keyboard travels as serialised bytes inside the product message, so it has to be parsed
    // before its fields can be read.
    TavuProtocolMessage::M27350::Keyboard keyboard;
    ASSERT_TRUE(keyboard.ParseFromString(output.keyboard()));
    EXPECT_EQ(keyboard.lower_midi_channel().value(), 5);
    EXPECT_TRUE(keyboard.has_damper_pedal_calibration());
    // The short record still takes its place as an empty one, so nine entries remain and bars 5 to
    // 8 keep their positions.
    ASSERT_EQ(output.sensor_calibration_data().data_size(), 9);
    for (int bar = 0; bar < 9; ++bar)
        EXPECT_EQ(output.sensor_calibration_data().data(bar),
                  bar == 4 ? std::string() : std::string(64, static_cast<char>('a' + bar)))
            << "a record not of 64 bytes is not kept";
    EXPECT_EQ(output.organ_variation().list_size(), 3) << "one list per organ type";
    EXPECT_EQ(output.key_layer_variation().list_size(), 6);
    EXPECT_EQ(output.scene().item_size(), 16);
    // The selection is the object server's, which earlier tests in the
    // process may have left on a performance.
    QDMServer* server = QDMServer::GetInstanceWithoutCreating();
    // The server is asked for without being created and may be null, and then nothing counts as
    // selected. Otherwise a row id other than 0 means a performance is selected and must have been
    // stored.
    const bool selected =
        server != nullptr && server->GetCurrentPerformance().GetSelect().GetValue().GetInt64() != 0;
    EXPECT_EQ(output.has_performance_select(), selected) << "only a selected performance is stored";
    EXPECT_TRUE(output.has_tube_color());
}

TEST(M27350RootObject, ABadUuidOrGarbageChangesNothingElse)
{
    RootObject root;
    TavuProtocolMessage::M27350::Product message;
    // The switch starts at 1, so reading 0 afterwards proves that this field was taken although
    // the UUID beside it was refused.
    message.mutable_jex_logo_led_switch()->set_value(false);
    message.mutable_performance_select()->set_value(std::string(15, '\x22'));
    root.Recall(message);
    EXPECT_EQ(root.GetLogoLedSwitch().GetInt(), 0);
    EXPECT_EQ(root.GetStartupPerformanceUuid(), RootObject::Uuid{}) << "15 bytes are no performance";
    EXPECT_FALSE(root.ReadFromBuffer("\xFF\xFF\xFF garbage"));
    EXPECT_EQ(root.GetLogoLedSwitch().GetInt(), 0);

    SetRootValue(root.GetKeyboard().GetLowerMidiChannel(), 7);
    // The first byte announces field 1 with a length, the second gives that length as five, and no
    // bytes follow. The channel set to 7 then falls to 0 and is not kept.
    message.set_keyboard(std::string("\x0A\x05", 2)); // a field cut short
    root.Recall(message);
    EXPECT_EQ(root.GetKeyboard().GetLowerMidiChannelIndex(), 0) << "read as no keyboard message";
}

TEST(M27350RootObject, TheSettingsFileDecodesWithProtoc)
{
    RootObject root;
    SetRootValue(root.GetEnableMidiRouter(), 1);
    // The process id keeps test runs going on side by side from writing the same file.
    const std::string file = ::testing::TempDir() + "/m27350_settings_" + std::to_string(::getpid()) + ".bin";
    TavuProtocolMessage::M27350::Product message;
    root.Store(message);
    {
        // The braces end the stream's life here, which flushes and closes the file before protoc
        // reads it.
        std::ofstream out(file, std::ios::binary);
        out << message.SerializeAsString();
    }
    const std::string text = file + ".txt";
    const std::string command =
        std::string(QUORVANE_PROTOC) + " " + QUORVANE_SCHEMA_ROOTS +
        " --decode=TavuProtocolMessage.M27350.Product ServerObject/M27350Product.proto < " + file + " > " +
        text;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(text);
    const std::string decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    std::remove(text.c_str());
    EXPECT_NE(decoded.find("enable_midi_router {\n  value: true"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("tube_color {"), std::string::npos) << decoded;
    // Field 3: the nine touch bars' calibration records, empty until calibrated.
    const std::size_t calibration = decoded.find("sensor_calibration_data {");
    ASSERT_NE(calibration, std::string::npos) << decoded;
    // Cut at the first closing brace, so that data fields of other messages do not enter the
    // count.
    const std::string block = decoded.substr(calibration, decoded.find('}', calibration) - calibration);
    int entries = 0;
    // An empty record still prints a data line, so nine empty records give nine matches.
    for (std::size_t at = block.find("data: "); at != std::string::npos; at = block.find("data: ", at + 1))
        ++entries;
    EXPECT_EQ(entries, 9) << block;
    // Fields 8 and 9: the pianos' lists, one per type.
    for (const char* list :
         {"electric_piano_variation {\n  list {\n    name: \"TINE\"", "name: \"FM\"",
          "acoustic_piano_variation {\n  list {\n    name: \"GRAND\"", "name: \"E. GRAND\""})
        EXPECT_NE(decoded.find(list), std::string::npos) << list << "\n" << decoded;
}

TEST(M27350RootObject, StoredPianoVariationsComeBackIntoTheirSections)
{
    RootObject root;
    TavuProtocolMessage::M27350::Product message;
    root.Store(message);
    ASSERT_EQ(message.acoustic_piano_variation().list_size(), 3);
    // Items go to different list positions, so that a variation recalled into the wrong type would
    // be noticed: acoustic list 1 gets one, electric list 0 gets two.
    message.mutable_acoustic_piano_variation()->mutable_list(1)->add_item();
    // Taking out two lists from position 1 on makes the electric message shorter than the
    // section's own set of types, which Recall has to cope with.
    message.mutable_electric_piano_variation()->mutable_list()->DeleteSubrange(1, 2);
    message.mutable_electric_piano_variation()->mutable_list(0)->add_item();
    message.mutable_electric_piano_variation()->mutable_list(0)->add_item();
    RootObject copy;
    copy.Recall(message);
    EXPECT_EQ(copy.GetAcousticPiano().GetVariations().GetChild(1)->GetNumItems(), 1);
    EXPECT_EQ(copy.GetElectricPiano().GetVariations().GetChild(0)->GetNumItems(), 2);
    EXPECT_EQ(copy.GetElectricPiano().GetVariations().GetChild(2)->GetNumItems(), 0);
    EXPECT_STREQ(copy.GetMutableChildObjectByPath("Acoustic Piano|Type")->GetName(), "Type");
}
} // namespace RootObjectTestImpl
} // namespace Quorvane::M27350
