// The show-IP-address mode on a local tree and the real panel device
// driver: the four displays, the part switches and the address check.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "M27350LedTestSupport.h"
#include "M27350PanelTestSupport.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "UI/PanelDriver/LEDGroup.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "application/Products/M27350/Panel/ShowIPAddressMode.h"

using namespace Quorvane;
using namespace Quorvane::M27350;
using namespace Quorvane::M27350::LedTesting;

namespace
{
// The four displays' LEDs (113 to 160) showing six characters (organ two,
// electric piano one, piano one, key/layer two) and the key/layer dot.
std::map<int, int> IpDisplays(const std::string& shown, bool dot)
{
    // First LED of each character, eight ids apart: seven segments and then the dot, so the
    // character at 113 has its dot at 120 and the one at 153 has it at 160.
    static constexpr int kFirstLeds[] = {113, 121, 129, 137, 145, 153};
    std::map<int, int> leds;
    for (std::size_t i = 0; i < 6; ++i)
    {
        // Bit s of the character's pattern stands for the LED s places after its first: bit 2 of
        // the second character is LED 123, expected at 127 when set and at 0 when clear.
        const unsigned segments = LEDGroupFor7Seg::SegmentsOf(shown[i]);
        for (int s = 0; s < 7; ++s)
            leds[kFirstLeds[i] + s] = (segments >> s) & 1u ? 127 : 0;
    }
    // The other five dots are expected dark whatever is shown; listing them makes a stray lit one
    // fail the comparison.
    for (int id : {120, 128, 136, 144, 152})
        leds[id] = 0;
    leds[160] = dot ? 127 : 0;
    return leds;
}

// Switches go straight to the mode's HandleSwitch, without the event manager's queue, so a test
// can check the displays right after a press. A test may call Unbuild itself and TearDown then
// calls it again, so UninstallMode has to accept a mode that is already gone.
class M27350ShowIPAddressMode : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Starts at 21 rather than 0, so that leaving the mode is visible as a change.
        tree.Add("|M27350|Panel Mode", 0, 22, 21);
        tree.Add("|M27350|JEX Logo LED", 0, 1, 0);
        tree.Add("|System Preferences|Update Network IP Address", 0, 1, 0);
        address = &tree.AddText("|System Preferences|Network IP Address", "127.0.0.1");
    }
    void TearDown() override { Unbuild(); }
    void Build() { InstallMode(mode); }
    void Unbuild() { UninstallMode(mode); }
    void Press(int id)
    {
        mode->HandleSwitch(Testing::SwitchEventOf(id, true));
        mode->HandleSwitch(Testing::SwitchEventOf(id, false));
    }
    void SetAddress(const std::string& text)
    {
        address->SetValue(ParameterValue(text.c_str()), Object::ChangeTypeInternal, false);
    }
    std::map<int, int> Displays() { return DisplayLeds(panel); }

    LedTestTree tree;
    PanelRecordRig panel;
    StringParameter* address = nullptr;
    std::unique_ptr<ShowIPAddressPanelEventHandler> mode;
};
} // namespace

// Three dots are what makes an address: "..." gives four zeros, while "1.2.3" with two dots gives
// nothing.
TEST(M27350IpAddressParts, ChecksAndSaturatesEachPart)
{
    using Parts = std::array<int64_t, 4>;
    EXPECT_EQ(ParseIpAddressParts("192.168.1.20"), (Parts{192, 168, 1, 20}));
    EXPECT_EQ(ParseIpAddressParts("10.0.5.105"), (Parts{10, 0, 5, 105}));
    EXPECT_EQ(ParseIpAddressParts("1.2.3.4.5"), (Parts{1, 2, 3, 4})) << "later parts ignored";
    EXPECT_EQ(ParseIpAddressParts("a.b1.c.d"), (Parts{0, 0, 0, 0})) << "no leading digits";
    // A leading blank and a sign are accepted, and a part ends at its first character that is no
    // digit, so "12x" counts as 12.
    EXPECT_EQ(ParseIpAddressParts(" +7.-3.12x.4"), (Parts{7, -3, 12, 4}));
    // An overlong part stops at nine nines, not at the limit of its 64-bit type.
    EXPECT_EQ(ParseIpAddressParts("1.2.3.99999999999999999999"), (Parts{1, 2, 3, 999999999}));
    EXPECT_EQ(ParseIpAddressParts("..."), (Parts{0, 0, 0, 0}));
    for (const char* text : {"Not Connected", "1.2.3", "", "1.2"})
        EXPECT_EQ(ParseIpAddressParts(text), std::nullopt) << text;
}

TEST_F(M27350ShowIPAddressMode, ShowsEachPartAndKeepsTheAddressChecked)
{
    Build();
    EXPECT_EQ(mode->GetName(), "M27350 Show IP Address");
    EXPECT_EQ(tree.Get("|System Preferences|Update Network IP Address").GetInt(), 1);
    // The first two characters are the part's number and the other four its value, right-aligned.
    // The dot is lit for parts one to three and dark for the last, like the dots in the written
    // address.
    EXPECT_EQ(Displays(), IpDisplays("01 127", true));
    Press(35);
    EXPECT_EQ(Displays(), IpDisplays("03   0", true));
    Press(35);
    EXPECT_EQ(panel.Take(), std::vector<PanelRecord>{}) << "the same part again";
    Press(36);
    EXPECT_EQ(Displays(), IpDisplays("04   1", false));

    // No switch is pressed here: the change alone must redraw part four, from 1 to 20.
    SetAddress("192.168.1.20");
    EXPECT_EQ(Displays(), IpDisplays("04  20", false));
    Press(33);
    EXPECT_EQ(Displays(), IpDisplays("01 192", true));
    SetAddress("10.0.5.105");
    Press(34);
    EXPECT_EQ(Displays(), IpDisplays("02   0", true));
    Press(36);
    EXPECT_EQ(Displays(), IpDisplays("04 105", false));
    // Parts are not limited to 255: four digits fill the whole value field and leave no blank
    // after the part's number.
    SetAddress("10.0.5.1105");
    EXPECT_EQ(Displays(), IpDisplays("041105", false));
    SetAddress("Not Connected");
    EXPECT_EQ(Displays(), IpDisplays("  nonE", false));
    // Three valid parts are not shown in part; the whole address counts as missing, just like text
    // without numbers.
    SetAddress("10.0.5");
    EXPECT_EQ(Displays(), IpDisplays("  nonE", false));

    Unbuild();
    EXPECT_EQ(tree.Get("|System Preferences|Update Network IP Address").GetInt(), 0);
}

TEST_F(M27350ShowIPAddressMode, SwitchTwentyNineLeavesTheMode)
{
    Build();
    // Switch 30 is the counter-check: it must leave the panel mode at 21, so the 0 below can only
    // come from switch 29.
    Press(30);
    EXPECT_EQ(tree.Get("|M27350|Panel Mode").GetInt(), 21);
    Press(29);
    EXPECT_EQ(tree.Get("|M27350|Panel Mode").GetInt(), 0);
}
