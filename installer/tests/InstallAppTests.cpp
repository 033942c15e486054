#include "installer/InstallApp.h"

#include "PanelFifo.h"

using namespace Quorvane;
using namespace Quorvane::Test;

TEST(InstallApp, ConfigurationFile)
{
    Sandbox sandbox;
    struct Case
    {
        const char* file; // null: no -x
        const char* content;
        int mode;
    } cases[] = {
        {nullptr, nullptr, 0},
        {"c.xml", "<CONFIG><DATE_TIME>original</DATE_TIME></CONFIG>", 2},
        {"c.XML", "<CONFIG><DATE_TIME>pkg_creation</DATE_TIME><DATE_TIME>original</DATE_TIME></CONFIG>", 1},
        {"c.xml", "<CONFIG><DATE_TIME>Original</DATE_TIME></CONFIG>", 0},
        {"c.xml", "<OTHER><DATE_TIME>original</DATE_TIME></OTHER>", 0},
        {"c.xml", "<CONFIG><DATE_TIME>original</CONFIG>", 0},
        {"c.txt", "<CONFIG><DATE_TIME>original</DATE_TIME></CONFIG>", 0},
        {"absent.xml", nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file ? c.file : "none");
        const QString path = c.file ? sandbox.path(c.file) : QString();
        if (c.content)
            sandbox.writeFile(c.file, c.content);
        Q206EInstallApp app(path, sandbox.path("p.pkg"));
        app.readConfigFile();
        EXPECT_EQ(app.dateTimeMode(), c.mode);
        if (c.content)
            QFile::remove(path);
    }
}

TEST(InstallApp, AnimationRunsTheDarkLedForwardAndBack)
{
    Sandbox sandbox;
    PanelFifo panel(sandbox);
    Q206EInstallApp app(QString(), sandbox.path("p.pkg"));
    app.mainTimer()->setSingleShot(false);
    const int leds[] = {6, 7, 8, 9, 4, 3, 2, 5};
    // Dark positions of 17 ticks: 0..7, 6..0, one all-lit tick (-1), 0.
    const int dark[] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1, 0};
    for (int tick : dark)
    {
        app.OnInstallTimeout();
        const auto records = panel.take();
        ASSERT_EQ(records.size(), 8u);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(records[std::size_t(i)],
                      (PanelRecord{std::uint32_t(i == tick ? 1 : 2), 100, std::uint8_t(leds[i]), 0}))
                << "tick " << tick;
    }
}

TEST(InstallApp, ScriptStatusFilesAndProgress)
{
    Sandbox sandbox;
    PanelFifo panel(sandbox);
    QDir().mkpath(sandbox.path("tmp"));
    Q206EInstallApp app(QString(), sandbox.path("p.pkg"));
    struct Case
    {
        const char* message; // null: file absent
        const char* progress;
        std::vector<PanelRecord> records;
    } cases[] = {
        {"UP", "7", {{21, 0x5F, 'U', 0}, {21, 0x7F, 'P', 0}, {21, 0x9F, '-', 0}, {21, 0xBF, '-', 0}}},
        {"UP", "7", {}},
        {"X", "5%", {{21, 0x5F, 'X', 0}, {17, 0xDF, 0x05, 0}}},
        {"X", "42\nmore", {{17, 0xDF, 0x42, 0}}},
        {"X", "ab", {{17, 0xDF, 0xAB, 0}}},
        {nullptr, nullptr, {}},
        {"", "", {}},
    };
    for (const Case& c : cases)
    {
        QFile::remove(sandbox.path("tmp/message"));
        QFile::remove(sandbox.path("tmp/progress"));
        if (c.message)
            sandbox.writeFile("tmp/message", c.message);
        if (c.progress)
            sandbox.writeFile("tmp/progress", c.progress);
        app.OnSpecialStatTriggered();
        EXPECT_EQ(panel.take(), c.records)
            << (c.message ? c.message : "absent") << " / " << (c.progress ? c.progress : "absent");
    }
    // A script's end switches LEDs 113 to 159 off.
    app.OnScriptStarted(false);
    const auto off = panel.take();
    ASSERT_EQ(off.size(), 47u);
    EXPECT_EQ(off.front(), (PanelRecord{1, 0, 113, 0}));
    EXPECT_EQ(off.back(), (PanelRecord{1, 0, 159, 0}));

    // Progress needs a total; then it is the truncated percentage.
    lastPanelLevel() = 0;
    app.OnInstallProgressed(50);
    EXPECT_TRUE(panel.take().empty());
    app.OnInstallByteCountCalculated(300);
    app.OnInstallProgressed(128);
    const auto progress = panel.take();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (PanelRecord{17, 0xDF, 0x42, 0}));
}
