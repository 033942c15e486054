#include "installer/Panel.h"

#include "PanelFifo.h"

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

class TestPanel : public Q206EPanel
{
};

std::vector<PanelRecord> levels(std::uint8_t level)
{
    std::vector<PanelRecord> records;
    for (std::uint8_t index = 0; index < 9; ++index)
        records.push_back({15, std::uint8_t(0x10 | index), level, 0});
    return records;
}

std::vector<PanelRecord> join(std::vector<PanelRecord> a, const std::vector<PanelRecord>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Panel, ProgressIsDrawnOncePerValueWithLevelsOnChange)
{
    Sandbox sandbox;
    PanelFifo fifo(sandbox);
    lastPanelLevel() = 0;
    TestPanel panel;
    panel.SetProgressValue(42);
    panel.SetProgressValue(42);
    EXPECT_EQ(fifo.take(), join({{17, 0xDF, 0x42, 0}}, levels(53)));
    panel.SetProgressValue(53);
    EXPECT_EQ(fifo.take(), join({{17, 0xDF, 0x53, 0}}, levels(67)));
    // 100 keeps its first two digits; the level reaches 127.
    panel.SetProgressValue(100);
    EXPECT_EQ(fifo.take(), join({{17, 0xDF, 0x10, 0}}, levels(127)));
    // The first value is drawn even when it is 0; the level stays put.
    lastPanelLevel() = 0;
    TestPanel fresh;
    fresh.SetProgressValue(0);
    EXPECT_EQ(fifo.take(), (std::vector<PanelRecord>{{17, 0xDF, 0x00, 0}}));
}

TEST(Panel, TextsPickHexadecimalOrFontRecords)
{
    Sandbox sandbox;
    PanelFifo fifo(sandbox);
    TestPanel panel;
    struct Case
    {
        int position;
        const char* text;
        int brightness;
        std::vector<PanelRecord> records;
    } cases[] = {
        {2, "O", 100, {{21, 0x79, 'O', 0}}},    {3, "NE", 100, {{21, 0x99, 'N', 0}, {21, 0xB9, 'E', 0}}},
        {2, "E", 100, {{17, 0x99, 0x0E, 0}}},   {1, "5", 127, {{17, 0x5F, 0x05, 0}}},
        {3, "100", 127, {{17, 0xDF, 0x10, 0}}}, {1, "D", 100, {{17, 0x59, 0x0D, 0}}},
        {3, "ab", 127, {{17, 0xDF, 0xAB, 0}}},  {3, "--", 127, {{21, 0x9F, '-', 0}, {21, 0xBF, '-', 0}}},
        {1, "u", 127, {{21, 0x5F, 'U', 0}}},    {3, "", 127, {{17, 0xDF, 0x00, 0}}},
    };
    for (const Case& c : cases)
    {
        panel.ShowText(c.position, c.text, c.brightness);
        EXPECT_EQ(fifo.take(), c.records) << c.text;
    }
}

TEST(Panel, LedsAndIndicators)
{
    Sandbox sandbox;
    PanelFifo fifo(sandbox);
    TestPanel panel;
    panel.SetLedState(7, 1, 300, 0);
    panel.SetLedState(7, 0, -5, 0);
    panel.SetLedState(113, 2, 100, 3);
    panel.SetLedState(300, 1, 100, 0);
    panel.SetLedState(7, 5, 100, 0);
    panel.AllLedOff();
    panel.SetLevelIndicator(18, 1, 300);
    EXPECT_EQ(fifo.take(), (std::vector<PanelRecord>{{2, 127, 7, 0},
                                                     {1, 0xFF, 7, 0},
                                                     {3, 3 * 32 | 25, 113, 0},
                                                     {2, 100, 300 & 0xFF, 0},
                                                     {8, 0, 0, 0},
                                                     {15, 0x12, 300 & 0xFF, 0}}));
    EXPECT_EQ(panel.FontDigitOfPosition(0), 0);
    EXPECT_EQ(panel.FontDigitOfPosition(3), 4);
    EXPECT_EQ(panel.FontDigitOfPosition(4), 255);
}

TEST(Panel, AbsentDeviceIsLeftAbsent)
{
    Sandbox sandbox;
    QDir().mkpath(sandbox.path("dev"));
    TestPanel panel;
    panel.AllLedOff();
    panel.ShowText(3, "NE", 100);
    panel.SetProgressValue(10);
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("dev/hbx_panel")));
}
