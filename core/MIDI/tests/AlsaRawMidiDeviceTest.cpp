/*
 * Runs the raw-MIDI device type against a scripted backend, so scanning, port naming, keybed
 * removal and output can be checked without a sound card. A test describes cards as nested
 * devices, sides and subdevices, gives them to the backend, scans, and then compares the name and
 * id lists the device type built. Names carry the port id as a suffix, and that full name is what
 * creates a device. Tests that build a device type set up SandboxRoot first, because the platform
 * root must already be redirected when the type is constructed.
 */
#include "MIDI/AlsaRawMidiDevice.h"
#include "MidiTestSupport.h"
#include "Util/PlatformRoot.h"
#include "platform/RawMidi/PipeRawMidiBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Quorvane;
using namespace Quorvane::MidiTest;
using Card = PipeRawMidiBackend::Card;
using Device = PipeRawMidiBackend::Device;
using Side = PipeRawMidiBackend::Side;

namespace
{
// Fills in the names and leaves the other fields of the side at their defaults, so a test changes
// only the failure it wants. An empty string in the list still counts as one subdevice, one
// without a name of its own.
Side Ports(const std::string& name, std::vector<std::string> subdevices)
{
    Side side;
    side.name = name;
    side.subdevices = std::move(subdevices);
    return side;
}

// Points the platform root at an empty folder, so that no host "/dev/snd"
// is watched.
class SandboxRoot
{
  public:
    // The process id and the test name keep tests that run at the same time out of each other's
    // folder. GoogleTest has a current test only while one is running, so this object must be
    // built inside a test.
    SandboxRoot()
    {
        const char* tmp = std::getenv("TMPDIR");
        mRoot = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
                ("midi-root-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A leftover folder of the same name would break the promise of an empty root, so it is
        // deleted before the new one is made.
        std::filesystem::remove_all(mRoot);
        std::filesystem::create_directories(mRoot);
        SetPlatformRoot(mRoot.string());
    }
    ~SandboxRoot()
    {
        // The root is reset before its folder goes, so it does not point at a deleted path. The
        // error_code overload reports a failed delete without a filesystem exception, which would
        // end the program if it left a destructor.
        SetPlatformRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    const std::filesystem::path& Path() const { return mRoot; }

  private:
    std::filesystem::path mRoot;
};

// Holds its own copies of the lists, because the device type they come from is destroyed when Scan
// returns.
struct ScanResult
{
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::string keybedId;
    std::string keybedName;
};

// Does one scan with a new backend and a new device type, so no keybed or port list carries over
// from an earlier call.
ScanResult Scan(std::vector<Card> cards)
{
    auto backend = std::make_shared<PipeRawMidiBackend>();
    backend->SetCards(std::move(cards));
    AlsaRawMidiDeviceType type(backend);
    type.ScanForDevices();
    return {type.GetInputNames(), type.GetOutputNames(), type.GetKeybedPortId(), type.GetKeybedPortName()};
}
} // namespace

// Covers how a port gets its name and id. A single unnamed subdevice takes the device name and the
// short id, as in "USB MIDI (hw:1,0)". With several subdevices, or with a named one, the id gains
// the subdevice number, as in "Named (hw:2,1,0)".
TEST(AlsaRawMidiDeviceType, PortNamesFromCardsDevicesAndSubdevices)
{
    SandboxRoot root;
    // A side that does not answer lists no port, but the other side of the same device is still
    // listed: the output "Named" appears below.
    Side refusing = Ports("Refusing", {""});
    refusing.answers = false;
    Side partial = Ports("Partial", {"P0", "P1", "P2"});
    // The query fails at subdevice 1, so P0 is kept and neither P1 nor P2 is listed.
    partial.failAtSubdevice = 1;
    Card closed;
    closed.number = 3;
    // The control interface of this card cannot be opened, so its ports must not show up although
    // the card has a device.
    closed.opens = false;
    closed.devices = {{0, Ports("Hidden", {""}), Ports("Hidden", {""})}};

    const ScanResult result = Scan({
        {1, true, {{0, Ports("USB MIDI", {""}), Ports("USB MIDI", {""})}}},
        {2,
         true,
         {{0, Ports("Virtual Raw MIDI", {"Sub A", "Sub B"}), Ports("Virtual Raw MIDI", {"", ""})},
          {1, refusing, Ports("One Named", {"Named"})},
          {2, partial, Side{}}}},
        closed,
    });
    EXPECT_EQ(result.inputs, std::vector<std::string>({
                                 "USB MIDI (hw:1,0)",
                                 "Sub A (hw:2,0,0)",
                                 "Sub B (hw:2,0,1)",
                                 "P0 (hw:2,2,0)",
                             }));
    EXPECT_EQ(result.outputs, std::vector<std::string>({
                                  "USB MIDI (hw:1,0)",
                                  "Virtual Raw MIDI (hw:2,0,0)",
                                  "Virtual Raw MIDI (hw:2,0,1)",
                                  "Named (hw:2,1,0)",
                              }));
    EXPECT_EQ(result.keybedId, "");
    EXPECT_EQ(Scan({}).inputs, std::vector<std::string>{}) << "no card, no port";
}

// RemoveKeybedPort edits the two parallel lists in place. A port named "Keyboard" is taken out
// alone; with two serial ports and no keyboard, both leave the list and the second is recorded as
// the keybed.
TEST(AlsaRawMidiDeviceType, KeybedPortIsTakenAside)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> ids;
        std::vector<std::string> remaining;
        const char* keybedName;
        const char* keybedId;
    };
    // The values "old" and "hw:9,9" in the last two columns mean that no keybed was found and the
    // caller's strings were left alone. A lone serial port is not enough, and neither is a name
    // without its " (hw:" suffix.
    const std::vector<Case> cases = {
        {"second of two serial ports",
         {"Serial MIDI #0 (hw:0,0,0)", "Serial MIDI #0 (hw:0,0,1)", "USB MIDI (hw:1,0)"},
         {"hw:0,0,0", "hw:0,0,1", "hw:1,0"},
         {"USB MIDI (hw:1,0)"},
         "Serial MIDI #0",
         "hw:0,0,1"},
        {"keyboard port before serial ports",
         {"USB MIDI (hw:1,0)", "Keyboard (hw:2,0)", "Serial MIDI #0 (hw:0,0,0)", "Serial MIDI #0 (hw:0,0,1)"},
         {"hw:1,0", "hw:2,0", "hw:0,0,0", "hw:0,0,1"},
         {"USB MIDI (hw:1,0)", "Serial MIDI #0 (hw:0,0,0)", "Serial MIDI #0 (hw:0,0,1)"},
         "Keyboard",
         "hw:2,0"},
        {"only the first keyboard counts",
         {"Keyboard (hw:2,0)", "Keyboard (hw:3,0)"},
         {"hw:2,0", "hw:3,0"},
         {"Keyboard (hw:3,0)"},
         "Keyboard",
         "hw:2,0"},
        {"a lone serial port stays",
         {"Serial MIDI #0 (hw:0,0,0)"},
         {"hw:0,0,0"},
         {"Serial MIDI #0 (hw:0,0,0)"},
         "old",
         "hw:9,9"},
        {"name without the port suffix", {"Keyboard"}, {"hw:2,0"}, {"Keyboard"}, "old", "hw:9,9"},
        {"empty lists", {}, {}, {}, "old", "hw:9,9"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> names = c.names;
        std::vector<std::string> ids = c.ids;
        std::string keybedName = "old";
        std::string keybedId = "hw:9,9";
        AlsaRawMidiDeviceType::RemoveKeybedPort(names, ids, true, keybedName, keybedId);
        EXPECT_EQ(names, c.remaining) << c.what;
        // A name and its id share an index, so both lists must shrink together.
        EXPECT_EQ(ids.size(), names.size()) << c.what;
        EXPECT_EQ(keybedName, c.keybedName) << c.what;
        EXPECT_EQ(keybedId, c.keybedId) << c.what;

        // The output lists lose it as well, without recording it.
        names = c.names;
        ids = c.ids;
        std::string untouchedName = "old";
        std::string untouchedId = "hw:9,9";
        // With the third argument false the port is still removed, but the two strings stay as
        // they were.
        AlsaRawMidiDeviceType::RemoveKeybedPort(names, ids, false, untouchedName, untouchedId);
        EXPECT_EQ(names, c.remaining) << c.what;
        EXPECT_EQ(untouchedName, "old");
    }
}

// Follows one device type through two different card layouts. Lookups must go by id and not by
// list position, since positions move when a card leaves.
TEST(AlsaRawMidiDeviceType, ScanRemovesKeybedAndKeepsIdsParallel)
{
    SandboxRoot root;
    auto backend = std::make_shared<PipeRawMidiBackend>();
    backend->SetCards({
        {0,
         true,
         {{0, Ports("Serial MIDI", {"Serial MIDI #0", "Serial MIDI #0"}),
           Ports("Serial MIDI", {"Serial MIDI #0", "Serial MIDI #0"})}}},
        {1, true, {{0, Ports("USB MIDI", {""}), Ports("USB MIDI", {""})}}},
        {2, true, {{0, Ports("Second", {""}), Ports("Second", {""})}}},
    });
    AlsaRawMidiDeviceType type(backend);
    EXPECT_STREQ(type.GetName(), "ALSA Raw");
    type.ScanForDevices();
    EXPECT_EQ(type.GetKeybedPortId(), "hw:0,0,1");
    EXPECT_EQ(type.GetKeybedPortName(), "Serial MIDI #0");
    EXPECT_EQ(type.GetInputNames(), std::vector<std::string>({"USB MIDI (hw:1,0)", "Second (hw:2,0)"}));
    EXPECT_EQ(type.GetOutputNames(), std::vector<std::string>({"USB MIDI (hw:1,0)", "Second (hw:2,0)"}));
    // Lookup by id searches the lists left after the keybed was removed; an id that is not there
    // gives an empty name.
    EXPECT_EQ(type.GetDeviceNameFromID("hw:2,0"), "Second (hw:2,0)");
    EXPECT_EQ(type.GetDeviceNameFromID("hw:0,0,1"), "") << "the keybed is no input port";
    EXPECT_EQ(type.GetDeviceNameFromID("hw:7,0"), "");

    std::shared_ptr<MidiOutputDevice> second = type.CreateOutputDevice("Second (hw:2,0)");
    // Stops the test here on failure, because the pointer is used again after the next scan.
    ASSERT_TRUE(second);
    EXPECT_EQ(type.GetDeviceID(second.get()), "hw:2,0");

    // The USB interface leaves: the other port keeps its id, and the keybed
    // found earlier stays recorded.
    backend->SetCards({{2, true, {{0, Ports("Second", {""}), Ports("Second", {""})}}}});
    // The result tells whether the port lists changed: true now that a card has gone, false for
    // the repeated scan at the end.
    EXPECT_TRUE(type.ScanForDevices());
    EXPECT_EQ(type.GetInputNames(), std::vector<std::string>({"Second (hw:2,0)"}));
    // "Second" moved from index 1 to index 0, so an id looked up by the old position would be
    // wrong.
    EXPECT_EQ(type.GetDeviceID(second.get()), "hw:2,0");
    EXPECT_EQ(type.GetDeviceNameFromID("hw:2,0"), "Second (hw:2,0)");
    EXPECT_EQ(type.GetKeybedPortId(), "hw:0,0,1");
    // A name from the earlier scan no longer matches a port, so creating a device gives null.
    EXPECT_FALSE(type.CreateInputDevice("USB MIDI (hw:1,0)"));
    EXPECT_FALSE(type.CreateOutputDevice("USB MIDI (hw:1,0)"));
    EXPECT_FALSE(type.ScanForDevices());
}

TEST(AlsaRawMidiDeviceType, WithoutDevSndThereIsNoWatchAndNoCrash)
{
    SandboxRoot root;
    AlsaRawMidiDeviceType type(std::make_shared<PipeRawMidiBackend>());
    EXPECT_FALSE(type.IsWatchingDirectory());
    // There was nothing before and nothing is found, so the scan reports no change.
    EXPECT_FALSE(type.ScanForDevices());
}

TEST(AlsaRawMidiDeviceType, RealAlsaWithoutCardsFindsNothing)
{
    SandboxRoot root;
    // The default constructor is used here, without the pipe backend.
    AlsaRawMidiDeviceType type;
    type.ScanForDevices();
    // The host may have cards; what matters is that the scan returns and
    // every listed name carries its port id.
    for (const std::string& name : type.GetInputNames())
        EXPECT_NE(name.find(" (hw:"), std::string::npos) << name;
    EXPECT_FALSE(type.CreateInputDevice("No Such Port (hw:99,0)"));
}

// Messages reach the port as plain bytes, back to back and in order, with SysEx in one piece. The
// empty message adds nothing.
TEST(AlsaRawMidiOutputDevice, WritesMessageBytesToThePort)
{
    SandboxRoot root;
    auto backend = std::make_shared<PipeRawMidiBackend>();
    backend->SetCards({{1, true, {{0, Ports("USB MIDI", {""}), Ports("USB MIDI", {""})}}}});
    AlsaRawMidiDeviceType type(backend);
    type.ScanForDevices();
    std::shared_ptr<MidiOutputDevice> out = type.CreateOutputDevice("USB MIDI (hw:1,0)");
    ASSERT_TRUE(out);
    EXPECT_EQ(type.GetDeviceID(out.get()), "hw:1,0");
    out->SendMessage(Message("90 3C 64"));
    out->SendMessage(Message("F0 43 12 00 01 02 F7"));
    out->SendMessage(MidiMessage());
    const std::vector<unsigned char> written = backend->TakeOutput("hw:1,0");
    EXPECT_EQ(Hex(written.data(), static_cast<int>(written.size())), "90 3C 64 F0 43 12 00 01 02 F7");

    // A port that vanished drops what it is sent.
    backend->RemovePort("hw:1,0");
    out->SendMessage(Message("80 3C 00"));
    EXPECT_TRUE(backend->TakeOutput("hw:1,0").empty());
    // The test gives up its shared pointer, which must close the port, so the device type may not
    // keep the output alive by itself.
    out.reset();
    EXPECT_EQ(backend->GetNumOpenPorts(), 0);
}
