/*
 * Tests the system preferences as a tree of named values, as a stored message and through their
 * effects on host name, network file and MIDI tuning. The fixture installs recording fakes through
 * static setters before a test builds its preferences, and removes them after the test's own
 * objects are gone. Tests change values by path or feed in messages, then look at the tree, the
 * fakes or the files under a temporary root. Because the setters hold process-wide state, two
 * fixtures can't be in use at once.
 */
#include <gtest/gtest.h>

#include "Engine/SystemPreferences.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Parameter/ObjectIndex.h"
#include "SystemServices/BootMode.h"
#include "SystemServices/SettingsFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace Quorvane
{
namespace
{
namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the code under test opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct RecordingServices : SystemPreferences::Services
{
    void RenameServer(const std::string& name) override { renamed.push_back(name); }
    bool GetPerformanceSelection(Poco::UUID& uuid) const override
    {
        // A null UUID stands for "nothing selected": the caller gets false and its uuid stays
        // untouched.
        if (selection.isNull())
            return false;
        uuid = selection;
        return true;
    }
    std::vector<Poco::UUID> GetPreloadCollections() const override { return preload; }
    void SetCollectionPreload(const Poco::UUID& collection, bool on) override
    {
        // Only switching on is recorded; a call that switches preload off leaves no trace in
        // marked.
        if (on)
            marked.push_back(collection);
    }

    std::vector<std::string> renamed;
    Poco::UUID selection;
    std::vector<Poco::UUID> preload;
    std::vector<Poco::UUID> marked;
};

struct PanicCounter : DebugSettings::EngineTargets
{
    void Panic() override { ++panics; }
    int panics = 0;
};

class SystemPreferencesTest : public ::testing::Test
{
  protected:
    SystemPreferencesTest()
    {
        // Set before a test constructs its preferences, because the Boot Mode child is expected to
        // show this name.
        BootMode::SetBootModeName("panel-test");
        SystemPreferences::SetServices(&services);
        DebugSettings::SetTargets(&targets);
    }
    ~SystemPreferencesTest() override
    {
        // Runs before the members are destroyed, so the static pointers don't outlive the fakes
        // they point to.
        SystemPreferences::SetServices(nullptr);
        DebugSettings::SetTargets(nullptr);
        BootMode::SetBootModeName("");
    }

    // Path parts are separated by '|', as in "Debug Settings|Keyboard Type".
    Object* Child(SystemPreferences& preferences, const char* path)
    {
        return preferences.GetMutableChildObjectByPath(path);
    }
    void Set(Object* object, int value)
    {
        object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    }

    // Must stay declared before the two paths, whose initialisers call root.Path().
    Testing::TempPlatformRoot root;
    RecordingServices services;
    PanicCounter targets;
    fs::path networkFile = fs::path(root.Path()) / "etc/network/tavu_wifi_network_config";
    fs::path hostnameFile = fs::path(root.Path()) / "etc/hostname";
};

TEST_F(SystemPreferencesTest, ChildrenComeInOrderWithTheirDefaults)
{
    SystemPreferences preferences;
    // The position in this list is checked as well as the name, so a child added or moved in the
    // tree must be added or moved here.
    const char* names[] = {"Boot Mode",
                           "Server Name",
                           "Ad-hoc SSID",
                           "Update Network IP Address",
                           "Network IP Address",
                           "Master Tune",
                           "Global Channel",
                           "Local Control",
                           "Midi Clock Source",
                           "Current System Tempo",
                           "Using External Clock",
                           "SST Hold Time",
                           "Auto Power Off",
                           "Auto LCD Dark State",
                           "Enable Vortelle Controller",
                           "Convert Position",
                           "Transpose",
                           "Patch/Prog/Perf Transpose",
                           "Use Global Scale",
                           "Scale List",
                           "Scale",
                           "Debug Settings",
                           "Version",
                           "Enable Dynamics",
                           "Dynamics",
                           "Velocity Curve Index"};
    // Fatal on a mismatch, because the loop below indexes names by the tree's own count.
    ASSERT_EQ(preferences.GetNumChildObjects(), static_cast<int>(std::size(names)));
    for (int i = 0; i < preferences.GetNumChildObjects(); ++i)
        EXPECT_STREQ(preferences.GetMutableChildObject(i)->GetName(), names[i]) << i;

    EXPECT_EQ(preferences.GetFullPath(), "|System Preferences");
    EXPECT_EQ(Child(preferences, "Boot Mode")->GetValue(), ParameterValue("panel-test"));
    EXPECT_EQ(Child(preferences, "Local Control")->GetValue(), ParameterValue(1));
    EXPECT_EQ(Child(preferences, "Current System Tempo")->GetValue(), ParameterValue(12000));
    EXPECT_EQ(Child(preferences, "Auto Power Off")->ValueToString(false), "4 Hours");
    EXPECT_EQ(Child(preferences, "Velocity Curve Index")->ValueToString(false), "4 (Normal)");
    EXPECT_EQ(Child(preferences, "Global Channel")->ValueToString(false), "1");

    // These start disabled, yet they still hold values: Current System Tempo was read as 12000
    // above.
    const char* disabled[] = {"Network IP Address",  "Current System Tempo", "Using External Clock",
                              "Auto LCD Dark State", "Scale List",           "Scale"};
    for (const char* name : disabled)
        EXPECT_FALSE(Child(preferences, name)->IsEnabled()) << name;
    EXPECT_TRUE(Child(preferences, "Master Tune")->IsEnabled());

    EXPECT_EQ(preferences.GetSstHoldTicks(), 3750);
    // Q16 is a fraction of a semitone times 65536: -50 cents is -50 * 65536 / 100 = -32768.
    Set(&preferences.GetMasterTune(), -50);
    EXPECT_EQ(preferences.GetMasterTuneQ16(), -32768);
    Set(&preferences.GetMasterTune(), 12);
    // The frequency is 440 Hz raised by 12 cents: 440 * 2^(12/1200) = 443.06.
    EXPECT_EQ(preferences.GetMasterTune().ValueToString(true), "+12 cents (443.06 Hz)");
    // Typed text may carry a unit and a fraction; -7.4 becomes the whole cent -7.
    EXPECT_EQ(preferences.GetMasterTune().GetParameterDescriptor()->ConvertTextToValue("-7.4 cents"),
              ParameterValue(-7));
    // Integer division drops the remainder: 786432 / 100 gives 7864.
    EXPECT_EQ(preferences.GetMasterTuneQ16(), 12 * 65536 / 100);

    Object* debug = Child(preferences, "Debug Settings");
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->GetFullPath(), "|System Preferences|Debug Settings");
    EXPECT_NE(Child(preferences, "Version|Builder"), nullptr);
}

TEST_F(SystemPreferencesTest, TuningMessagesSetMasterTuneAndTranspose)
{
    SystemPreferences preferences;
    // Makes device id 2 the one that is answered besides 0x7F, which addresses all devices; id 3
    // is refused below.
    preferences.SetGlobalChannelIndex(2);
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool handled;
        int tune;
        int transpose;
    };
    // The cases share one preferences object, so a refused message must leave the values of the
    // case before it. Fine tuning (04 03) is a 14-bit value, low byte first, centred on 8192 and
    // spanning 100 cents each way: 0x50 in the high byte is 80 * 128 = 10240, and 2048 / 8192 *
    // 100 = 25. Results are held to 50 cents either way. Coarse tuning (04 04) uses the high byte
    // alone: 0x3A is 58, and 58 - 64 = -6. Eight bytes are required, but the last one isn't
    // checked to be F7.
    const Case cases[] = {
        {{0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x00, 0x50, 0xF7}, true, 25, 0},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x00, 0x40, 0xF7}, true, 0, 0},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x7F, 0x7F, 0xF7}, true, 50, 0},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x00, 0x00, 0xF7}, true, -50, 0},
        {{0xF0, 0x7F, 0x02, 0x04, 0x03, 0x00, 0x48, 0x00}, true, 12, 0}, // 12.5 ties to even
        {{0xF0, 0x7F, 0x02, 0x04, 0x04, 0x11, 0x3A, 0xF7}, true, 12, -6},
        {{0xF0, 0x7F, 0x03, 0x04, 0x03, 0x00, 0x60, 0xF7}, false, 12, -6}, // another device id
        {{0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x00, 0x60}, false, 12, -6},       // 7 bytes
        {{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x60, 0xF7}, false, 12, -6}, // master volume
        {{0xF0, 0x7E, 0x7F, 0x04, 0x03, 0x00, 0x60, 0xF7}, false, 12, -6},
        {{0xF0, 0x7F, 0x7F, 0x04, 0x04, 0x00, 0x7F, 0xF7, 0x00}, true, 12, 12}, // clipped to +12
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(preferences.HandleMidiMessage(nullptr, c.bytes.data(), c.bytes.size()), c.handled);
        EXPECT_EQ(preferences.GetMasterTune().GetInt(), c.tune);
        EXPECT_EQ(preferences.GetTranspose().GetInt(), c.transpose);
    }
    // A null pointer is refused even though the stated size would be long enough.
    EXPECT_FALSE(preferences.HandleMidiMessage(nullptr, nullptr, 8));
}

TEST_F(SystemPreferencesTest, StoredFileRoundTripsAndDecodesWithProtoc)
{
    const fs::path file = fs::path(root.Path()) / "Quorvane.preferences";
    const Poco::UUID collection("01234567-89ab-cdef-0123-456789abcdef");
    // Neither is a child of the tree: the preload list and the selection come from the services
    // when the message is stored.
    services.preload = {collection};
    services.selection = Poco::UUID("fedcba98-7654-3210-fedc-ba9876543210");
    {
        // The writer is confined to this block, so what follows can only come from the file.
        SystemPreferences preferences;
        Set(Child(preferences, "Master Tune"), -13);
        Set(Child(preferences, "Global Channel"), 9);
        Set(Child(preferences, "Local Control"), 0);
        Set(Child(preferences, "Midi Clock Source"), 3);
        Set(Child(preferences, "SST Hold Time"), 7);
        Set(Child(preferences, "Auto Power Off"), 0);
        Set(Child(preferences, "Transpose"), -4);
        Set(Child(preferences, "Convert Position"), 1);
        Set(Child(preferences, "Velocity Curve Index"), 8);
        Set(Child(preferences, "Use Global Scale"), 1);
        Set(Child(preferences, "Debug Settings|Keyboard Type"), 2);
        Set(Child(preferences, "Debug Settings|Always Load Original Program"), 1);
        preferences.GetServerName().SetValue(ParameterValue("Stage Left"), Object::ChangeTypeInternal, false);
        ASSERT_TRUE(SettingsFile::WriteToFileWithBackup(preferences, file.string(), nullptr));
    }

    // Leaves only the marks made by reading the file.
    services.marked.clear();
    SystemPreferences read;
    ASSERT_TRUE(SettingsFile::ReadFromFileWithBackup(read, file.string()));
    EXPECT_EQ(Child(read, "Master Tune")->GetValue(), ParameterValue(-13));
    EXPECT_EQ(Child(read, "Global Channel")->GetValue(), ParameterValue(9));
    EXPECT_EQ(Child(read, "Local Control")->GetValue(), ParameterValue(0));
    EXPECT_EQ(Child(read, "Midi Clock Source")->GetValue(), ParameterValue(3));
    EXPECT_EQ(Child(read, "SST Hold Time")->GetValue(), ParameterValue(7));
    EXPECT_EQ(Child(read, "Auto Power Off")->GetValue(), ParameterValue(0));
    EXPECT_EQ(Child(read, "Transpose")->GetValue(), ParameterValue(-4));
    EXPECT_EQ(Child(read, "Convert Position")->GetValue(), ParameterValue(1));
    EXPECT_EQ(Child(read, "Velocity Curve Index")->GetValue(), ParameterValue(8));
    EXPECT_EQ(Child(read, "Debug Settings|Keyboard Type")->GetValue(), ParameterValue(2));
    EXPECT_EQ(Child(read, "Debug Settings|Always Load Original Program")->GetValue(), ParameterValue(1));
    EXPECT_EQ(read.GetServerName().GetNativeValue(), "Stage Left");
    EXPECT_TRUE(Child(read, "Scale List")->IsEnabled()) << "follows Use Global Scale";
    // Recalling the file marks the stored collection again through the services.
    EXPECT_EQ(services.marked, std::vector<Poco::UUID>{collection});
    EXPECT_FALSE(read.IsRecalling());

    // The payload is the bare message: "Tavu", the header, then length + message.
    const std::string bytes = ReadAll(file);
    // The smallest layout with an empty header takes 12 bytes: tag, header length and payload
    // length. Checking this first keeps the fixed offsets below within the string.
    ASSERT_GT(bytes.size(), 12u);
    ASSERT_EQ(bytes.substr(0, 4), "Tavu");
    uint32_t headerLength = 0;
    // memcpy because the length fields need not be aligned. With a 20-byte header, the payload
    // length is at 28 and the message at 32.
    std::memcpy(&headerLength, bytes.data() + 4, 4);
    uint32_t payloadLength = 0;
    std::memcpy(&payloadLength, bytes.data() + 8 + headerLength, 4);
    // Nothing may follow the message: the two lengths must account for the whole file.
    ASSERT_EQ(8 + headerLength + 4 + payloadLength, bytes.size());
    const fs::path payload = fs::path(root.Path()) / "payload.bin";
    WriteAll(payload, bytes.substr(12 + headerLength));
    // Decoding with protoc checks the stored bytes against the schema without using this program's
    // own reader. The paths are in single quotes so that the shell keeps spaces in them.
    const std::string command = std::string("'") + QUORVANE_PROTOC + "' -I '" + QUORVANE_SCHEMA_ROOT +
                                "' --decode=TavuProtocolMessage.SystemPreferences '" + QUORVANE_SCHEMA_ROOT +
                                "/Engine/SystemPreferences.proto' < '" + payload.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string decoded;
    char buffer[512];
    // Read to the end before pclose, so that protoc can finish writing and its exit status tells
    // whether decoding worked.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        decoded.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << decoded;
    // Fragments of protobuf text format. Wrapped values print as a nested block, hence the line
    // break and two spaces before "value".
    for (const char* text :
         {"server_name: \"Stage Left\"", "keyboard_type: KEYBOARD_TYPE_LS_RC_61", "auto_power_off_minutes {",
          "velocity_curve_index {\n  value: 8", "master_tune_cents {\n  value: -13", "performance_select {",
          "preload_collection_uuid:", "always_load_original_program: true"})
        EXPECT_NE(decoded.find(text), std::string::npos) << text << "\n" << decoded;
}

TEST_F(SystemPreferencesTest, RecallKeepsWhatAMessageLacksAndMapsBadEnumerations)
{
    SystemPreferences preferences;
    // Start away from the defaults, so that a kept value can be told from a reset one.
    Set(Child(preferences, "Local Control"), 0);
    Set(Child(preferences, "Master Tune"), 20);
    Set(Child(preferences, "Midi Clock Source"), 2);
    Set(Child(preferences, "Velocity Curve Index"), 6);

    TavuProtocolMessage::SystemPreferences message;
    // None of these three is a value the preferences accept: the curve falls back to 3, the
    // power-off time to entry 1 and the position to 0.
    message.mutable_velocity_curve_index()->set_value(42);
    message.mutable_auto_power_off_minutes()->set_value(17);
    message.mutable_midi_convert_position()->set_value(-3);
    preferences.Recall(message);
    EXPECT_EQ(Child(preferences, "Local Control")->GetValue(), ParameterValue(0)) << "absent: kept";
    EXPECT_EQ(Child(preferences, "Midi Clock Source")->GetValue(), ParameterValue(2)) << "absent: kept";
    EXPECT_EQ(Child(preferences, "Master Tune")->GetValue(), ParameterValue(0))
        << "absent: the empty message";
    EXPECT_EQ(Child(preferences, "Velocity Curve Index")->GetValue(), ParameterValue(3));
    EXPECT_EQ(Child(preferences, "Auto Power Off")->GetValue(), ParameterValue(1));
    EXPECT_EQ(Child(preferences, "Convert Position")->GetValue(), ParameterValue(0));

    TavuProtocolMessage::SystemPreferences stored;
    preferences.Store(stored);
    // Entry 1 goes out as 240 minutes, the "4 Hours" default, so the refused 17 isn't written
    // back.
    EXPECT_EQ(stored.auto_power_off_minutes().value(), 240);
    EXPECT_FALSE(stored.has_performance_select()) << "no selection held";
    EXPECT_EQ(stored.preload_collection_uuid_size(), 0);
}

TEST_F(SystemPreferencesTest, LocalControlOffPanicsAndGlobalScaleEnablesTheList)
{
    SystemPreferences preferences;
    // Local Control starts at 1, so this is a real change to off, and the panic reaches the
    // counter through the DebugSettings targets.
    Set(Child(preferences, "Local Control"), 0);
    EXPECT_EQ(targets.panics, 1);
    Set(Child(preferences, "Local Control"), 1);
    // Still 1: switching it back on causes no panic.
    EXPECT_EQ(targets.panics, 1);

    Set(Child(preferences, "Use Global Scale"), 1);
    EXPECT_TRUE(Child(preferences, "Scale List")->IsEnabled());
    EXPECT_TRUE(Child(preferences, "Scale")->IsEnabled());
    Set(Child(preferences, "Use Global Scale"), 0);
    EXPECT_FALSE(Child(preferences, "Scale")->IsEnabled());
}

TEST_F(SystemPreferencesTest, ScaleListEntriesSurviveStoreAndRecall)
{
    TavuProtocolMessage::SystemPreferences message;
    for (int key : {3, 7})
    {
        TavuProtocolMessage::ScaleAndKey* entry = message.add_scale_and_key();
        // Each id is 16 bytes of the key's own value, so an entry stored with the wrong id or in
        // the wrong order would be noticed.
        entry->set_scale_uuid(std::string(16, static_cast<char>(key)));
        entry->mutable_base_key()->set_value(key);
    }
    SystemPreferences preferences;
    preferences.Recall(message);
    Object* list = Child(preferences, "Scale List");
    ASSERT_EQ(list->GetNumChildObjects(), 2);
    // Entries are named by their position, counted from 0.
    EXPECT_STREQ(list->GetMutableChildObject(1)->GetName(), "1");

    TavuProtocolMessage::SystemPreferences stored;
    preferences.Store(stored);
    ASSERT_EQ(stored.scale_and_key_size(), 2);
    EXPECT_EQ(stored.scale_and_key(1).base_key().value(), 7);
    EXPECT_EQ(stored.scale_and_key(1).scale_uuid(), std::string(16, '\7'));

    // Unlike Local Control, the list isn't kept when a message lacks it: no entries in the message
    // means an empty list.
    preferences.Recall(TavuProtocolMessage::SystemPreferences());
    EXPECT_EQ(list->GetNumChildObjects(), 0);
}

TEST_F(SystemPreferencesTest, TheScaleIndexFollowsAListCutAt128)
{
    TavuProtocolMessage::SystemPreferences message;
    // 200 entries and a selection of 150 are both beyond the limit, so the cut of the list and the
    // clipping of the index are tested together.
    for (int i = 0; i < 200; ++i)
        message.add_scale_and_key()->mutable_base_key()->set_value(i % 12);
    message.mutable_scale_selection()->set_value(150);
    SystemPreferences preferences;
    preferences.Recall(message);
    Object* list = Child(preferences, "Scale List");
    Object* index = Child(preferences, "Scale");
    ASSERT_EQ(list->GetNumChildObjects(), SystemPreferences::kMaxNumScales);
    // A full list creates nothing and reports 0 new entries.
    EXPECT_EQ(list->CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 0);
    ASSERT_NE(dynamic_cast<ObjectIndex*>(index), nullptr);
    EXPECT_EQ(index->GetValue(), ParameterValue(127)) << "clipped to the list";
    // Removing 27 entries ahead of the selected one moves it from 127 to 127 - 27 = 100, and 128 -
    // 27 = 101 entries remain. The index must follow or it would point past the end.
    EXPECT_TRUE(list->DeleteChildObjects(0, 27, Object::ChangeTypeInternal));
    EXPECT_EQ(index->GetValue(), ParameterValue(100)) << "keeps selecting its entry";

    TavuProtocolMessage::SystemPreferences stored;
    preferences.Store(stored);
    EXPECT_EQ(stored.scale_and_key_size(), 101);
    EXPECT_EQ(stored.scale_selection().value(), 100);
}

TEST_F(SystemPreferencesTest, ServerNameWritesAHostNameOfSafeCharacters)
{
    // Gives the old content to replace, and creates the directory that is listed at the end.
    WriteAll(hostnameFile, "old\n");
    SystemPreferences preferences;
    struct Case
    {
        const char* name;
        const char* host;
    };
    // Spaces, '#', ';' and line breaks are dropped, while letters, digits and '-' stay; a single
    // line feed ends the file. The cases run in order on one file, so the last two show the
    // content left by the second.
    const Case cases[] = {
        {"My Keys #2", "MyKeys2\n"},
        {"stage-left\n;reboot", "stage-leftreboot\n"},
        {"###", "stage-leftreboot\n"}, // nothing usable: the file stays
        {"", "stage-leftreboot\n"},
    };
    for (const Case& c : cases)
    {
        preferences.GetServerName().SetValue(ParameterValue(c.name), Object::ChangeTypeInternal, false);
        EXPECT_EQ(ReadAll(hostnameFile), c.host) << c.name;
    }
    // The server itself gets the name unfiltered, including the names that left the host name file
    // alone.
    EXPECT_EQ(services.renamed, (std::vector<std::string>{"My Keys #2", "stage-left\n;reboot", "###", ""}));
    // Looks for leftovers whose name contains ".hostname" beside the real file, which has no dot
    // in its name.
    for (const auto& entry : fs::directory_iterator(hostnameFile.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".hostname"), std::string::npos)
            << "no temporary left";
}

TEST_F(SystemPreferencesTest, SsidIsReadFromAndWrittenToTheNetworkFile)
{
    // Two lines contain "SSID=", one of them behind a comment sign, to show which one is read and
    // which are rewritten.
    const std::string original = "MODE=adhoc\nSSID=Old Net\nCHANNEL=6\n# SSID=commented\n";
    WriteAll(networkFile, original);
    // Not the usual mode of a new file, so the later check shows that a rewrite carries the
    // permissions over.
    fs::permissions(networkFile, fs::perms(0640));
    SystemPreferences preferences;
    Object* ssid = Child(preferences, "Ad-hoc SSID");

    // An empty message is enough: the name comes from the network file, not from the message.
    preferences.Recall(TavuProtocolMessage::SystemPreferences());
    EXPECT_EQ(ssid->GetValue(), ParameterValue("commented")) << "the last SSID= line wins";
    EXPECT_EQ(ReadAll(networkFile), original) << "recalling never rewrites the file";

    ssid->SetValue(ParameterValue("Band Room"), Object::ChangeTypeInternal, false);
    // Both matching lines are replaced whole, so the comment sign goes too. The other lines keep
    // their text and place.
    EXPECT_EQ(ReadAll(networkFile), "MODE=adhoc\nSSID=Band Room\nCHANNEL=6\nSSID=Band Room\n");
    EXPECT_EQ(fs::status(networkFile).permissions(), fs::perms(0640));

    const std::string written = ReadAll(networkFile);
    // An empty name, a line break, a tab, and 33 characters, one more than an SSID may have. None
    // of them may reach the file.
    for (const char* bad : {"", "evil\nMODE=managed", "tab\there", "123456789012345678901234567890123"})
    {
        ssid->SetValue(ParameterValue(bad), Object::ChangeTypeInternal, false);
        EXPECT_EQ(ReadAll(networkFile), written) << bad;
    }
    // The empty name came first in the loop, so finding it still there shows that the three after
    // it were refused as values too.
    EXPECT_EQ(ssid->GetValue(), ParameterValue("")) << "an empty SSID is taken, just not written";
    ssid->SetValue(ParameterValue("Band Room"), Object::ChangeTypeInternal, false);
    ssid->SetValue(ParameterValue("evil\nMODE=managed"), Object::ChangeTypeInternal, false);
    EXPECT_EQ(ssid->GetValue(), ParameterValue("Band Room")) << "a line breaker is refused";
    // Exactly 32 characters, the longest that is accepted.
    ssid->SetValue(ParameterValue("12345678901234567890123456789012"), Object::ChangeTypeInternal, false);
    EXPECT_NE(ReadAll(networkFile).find("SSID=12345678901234567890123456789012\n"), std::string::npos);

    // Only the file goes; its directory stays, so a write could have succeeded if it were
    // attempted.
    fs::remove(networkFile);
    ssid->SetValue(ParameterValue("Nowhere"), Object::ChangeTypeInternal, false);
    EXPECT_FALSE(fs::exists(networkFile)) << "a missing file is not created";
}

TEST_F(SystemPreferencesTest, InterfaceAddressOrNotConnected)
{
    // The loopback interface gives a fixed address, whatever network the machine is on.
    EXPECT_EQ(SystemPreferences::ReadInterfaceAddress("lo"), "127.0.0.1");
    EXPECT_EQ(SystemPreferences::ReadInterfaceAddress("nosuchif0"), "Not Connected");
    SystemPreferences preferences;
    const std::string text = Child(preferences, "Network IP Address")->GetValue().GetString();
    // The default interface depends on the machine, so no more than a non-empty text can be
    // expected here.
    EXPECT_FALSE(text.empty());

    // The interface checked is a setting.
    for (const auto& [name, expected] :
         {std::pair{"lo", "127.0.0.1"}, std::pair{"nosuchif0", "Not Connected"}})
    {
        ::setenv("QUORVANE_NETWORK_INTERFACE", name, 1);
        // Built after the variable is set, so that this object sees the interface chosen for this
        // pass.
        SystemPreferences chosen;
        EXPECT_EQ(Child(chosen, "Network IP Address")->GetValue().GetString(), expected) << name;
    }
    ::unsetenv("QUORVANE_NETWORK_INTERFACE");
}

TEST_F(SystemPreferencesTest, ExtraDynamicsTableWidensTheRange)
{
    SystemPreferences preferences;
    // Without the extra table the lower limit is -10, so -15 is clipped and not refused.
    Set(&preferences.GetDynamics(), -15);
    EXPECT_EQ(preferences.GetDynamics().GetInt(), -10);
    preferences.SetUseExtraDynamicsTable(true);
    Set(&preferences.GetDynamics(), -15);
    EXPECT_EQ(preferences.GetDynamics().GetInt(), -15);
    // Narrowing the range must also pull the value already held back inside it, from -15 to -10.
    preferences.SetUseExtraDynamicsTable(false);
    EXPECT_EQ(preferences.GetDynamics().GetInt(), -10);
    // The two ranges must go by the same name, since children are looked up by it.
    EXPECT_STREQ(preferences.GetDynamics().GetParameterDescriptor()->GetName(), "Dynamics");

    preferences.UpdateSystemTempo(14050, true);
    EXPECT_EQ(Child(preferences, "Current System Tempo")->GetValue(), ParameterValue(14050));
    EXPECT_EQ(Child(preferences, "Using External Clock")->GetValue(), ParameterValue(1));
}

// Every slice reports the tempo: each report that differs reaches the
// values, one that stays leaves them as they are.
TEST_F(SystemPreferencesTest, TheReportedTempoAndClockFollowEachChange)
{
    SystemPreferences preferences;
    // Tempo and clock change one at a time between neighbouring reports, so an update that looked
    // at only one of them would fail. The first report repeats the default tempo, and the second
    // and fifth repeat the report before them.
    const struct
    {
        unsigned short tempo;
        bool external;
    } reports[] = {{12000, false}, {12000, false}, {9000, false},  {9000, true},
                   {9000, true},   {12000, true},  {12000, false}, {30000, false}};
    for (const auto& report : reports)
    {
        preferences.UpdateSystemTempo(report.tempo, report.external);
        // Widened to int, the type of the value it is compared with.
        EXPECT_EQ(Child(preferences, "Current System Tempo")->GetValue(), ParameterValue(int{report.tempo}));
        EXPECT_EQ(Child(preferences, "Using External Clock")->GetValue(),
                  ParameterValue(report.external ? 1 : 0));
    }
}
} // namespace
} // namespace Quorvane
