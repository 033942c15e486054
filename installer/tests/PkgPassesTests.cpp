/*
 * Exercises the Pkg passes that surround the actual extraction: the space check, write requests,
 * the date mode, and the counting of chunks and bytes. Results are read from three places: the
 * return value, the report text that takeReport() hands over and empties, and the log, read once
 * it is closed. Counters, space needs and write requests live in the global installerState(), so
 * the tests put back what they change there for the tests that follow.
 */
#include "installer/ErrorReport.h"
#include "installer/InstallerServices.h"
#include "installer/Pkg.h"

#include "PackageBuilder.h"

using namespace Quorvane;
using namespace Quorvane::Test;

TEST(PkgPasses, PartitionSpaceNeedsATenthMore)
{
    // Availability is in KiB, the need in bytes. A need of 1000 * 1024 bytes is 1000 KiB, and a
    // tenth more makes 1100 KiB, so 1099 is refused and 1100 is just enough.
    struct Case
    {
        qint64 availableKiB;
        qint64 required;
        bool ok;
    } cases[] = {{1099, 1000 * 1024, false}, {1100, 1000 * 1024, true}, {0, 0, true}};
    for (const Case& c : cases)
    {
        Sandbox sandbox;
        installerSettings().dfProgram =
            sandbox.writeScript("df", "echo header\necho \"/dev/x 1 1 " + QString::number(c.availableKiB) +
                                          " 1% $2\"\n"
                                          "echo \"$2\" >> \"" +
                                          sandbox.path("df.log") + "\"");
        const InstallerState saved = installerState();
        installerState().requiredSpace = {};
        installerState().requiredSpace[4] = c.required;
        takeReport();
        Pkg package(1);
        ASSERT_TRUE(package.openLog(QString()));
        EXPECT_EQ(package.checkPartitionSpace(), c.ok);
        package.closeLog(LogFailure);
        const QString report = takeReport();
        if (c.ok)
        {
            EXPECT_EQ(report, "");
        }
        else
        {
            // Both figures are in bytes and the margin is not mentioned: 1099 * 1024 = 1125376
            // exceeds the 1024000 required, yet the check fails.
            EXPECT_EQ(report,
                      "Error [416]: Not enough memory on partition '/rootfs'. Required: 1024000, available: "
                      "1125376\n");
        }
        // No need, no df.
        EXPECT_EQ(sandbox.readFile("df.log"),
                  c.required ? (sandbox.path("emmc/rootfs") + "\n").toUtf8() : "");
        installerState() = saved;
        const QByteArray log = logText(sandbox);
        EXPECT_TRUE(log.contains("- Calcolating required memory for any partition...\r\n"));
        EXPECT_TRUE(log.contains("-     '/boot' required: 0 bytes.\r\n"));
    }
}

TEST(PkgPasses, SmallOperations)
{
    Sandbox sandbox;
    Pkg package(1);
    ASSERT_TRUE(package.openLog(QString()));
    takeReport();
    bool request = true;
    // Index 9 belongs to no partition, so the message carries an empty name, while index 3 below
    // is '/kernel'.
    EXPECT_FALSE(package.hasWriteRequest(9, request));
    EXPECT_EQ(takeReport(),
              "Error [412]: Error launching process for evaluating if '' partition is required.\n");
    const auto savedRequests = installerState().writeRequest;
    installerState().writeRequest[3] = 1;
    EXPECT_TRUE(package.hasWriteRequest(3, request));
    EXPECT_TRUE(request);
    installerState().writeRequest = savedRequests;

    // A refused mode is replaced by the default 0 instead of leaving the old value, and the log
    // tells both.
    EXPECT_FALSE(package.setDateTimeMode(5));
    EXPECT_EQ(package.extractInfo().dateTimeMode, 0u);
    EXPECT_TRUE(package.setDateTimeMode(2));
    EXPECT_EQ(package.extractInfo().dateTimeMode, 2u);

    EXPECT_FALSE(package.extractSystemImage(sandbox.root(), 3));
    EXPECT_EQ(takeReport(), "Error [407]: Invalid chunk type for SYS_FILE_CHUNK\n");
    // Not verified and not open: each pass stops at its first precondition.
    EXPECT_FALSE(package.countBytesToProcess(sandbox.path("nowhere")));
    // These four calls all fail, but only three errors reach the report.
    EXPECT_FALSE(package.markWriteRequests(sandbox.root()));
    EXPECT_FALSE(package.extractDirectories());
    EXPECT_FALSE(package.runConditionScripts(sandbox.root()));
    EXPECT_EQ(takeReport(),
              "Error [408]: Invalid extraction path: '" + sandbox.path("nowhere") +
                  "'\nError [401]: .pkg file verify failed.\nError [401]: .pkg file verify failed.\n");
    package.closeLog(LogFailure);
    const QByteArray log = logText(sandbox);
    for (const char* line :
         {"Partition '/kernel' has at least one write request.", "Invalid date/time set mode selected: 5.",
          "Default mode (target current time) will be used.", "Executing condition scripts...",
          "   no chunk scripts found."})
        EXPECT_TRUE(log.contains(QByteArray("- ") + line + "\r\n")) << line;
    EXPECT_EQ(log.count("Extracting"), 1); // only the directory pass
}

TEST(PkgPasses, CountsWeightsAndBytes)
{
    Sandbox sandbox;
    sandbox.writeFile("k", QByteArray(100, 'k'));
    ASSERT_TRUE(makePackage(sandbox, "p.pkg",
                            {headerChunk(1), imageChunk(14, sandbox.path("k")), rawChunk(42, "xyz"),
                             imageChunk(2, sandbox.path("k"))}));
    Pkg package(1);
    Md5HeadVerifier verifier;
    ASSERT_TRUE(package.open(sandbox.path("p.pkg"), QString(), false, verifier, true));
    EXPECT_EQ(package.countChunks(), 2); // header and update image 0, user kernel 1, unknown 1
    // The byte counter is global and may already hold a value, so the test compares differences.
    const qint64 before = package.bytesToProcess();
    QDir().mkpath(sandbox.path("tmp"));
    ASSERT_TRUE(package.countBytesToProcess(sandbox.path("tmp")));
    // Each of the two counting passes adds one 100-byte image. The three bytes of unknown chunk 42
    // are in neither sum.
    EXPECT_EQ(package.bytesToProcess() - before, 100);
    ASSERT_TRUE(package.countUpdateBytes());
    EXPECT_EQ(package.bytesToProcess() - before, 200);
    const auto savedRequests = installerState().writeRequest;
    ASSERT_TRUE(package.markWriteRequests(sandbox.path("emmc/kernel")));
    bool request = false;
    ASSERT_TRUE(package.hasWriteRequest(3, request));
    EXPECT_TRUE(request);
    installerState().writeRequest = savedRequests;
    installerState().bytesToProcess = before;
    package.close(LogDiscard);
}
