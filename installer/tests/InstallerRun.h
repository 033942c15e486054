#pragma once

#include "PanelFifo.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>

namespace Quorvane::Test
{

// A board in a sandbox for the real installer binary: the platform root,
// stand-ins for mount, umount and df, a board id, the hand-over block as a
// sparse file and the panel device as a FIFO.
class Board
{
  public:
    explicit Board(const Sandbox& sandbox, const QString& boardId = "5") : mSandbox(sandbox)
    {
        for (const char* folder : {"emmc/boot", "emmc/service", "emmc/kernel", "emmc/rootfs",
                                   "emmc/ferun_usr", "emmc/update", "tmp", "bin"})
            QDir().mkpath(sandbox.path(folder));
        sandbox.writeFile("sys/devices/platform/platforminfo/board_product_id", (boardId + "\n").toUtf8());
        // A mount point listed in FAIL_MOUNT (blank separated) refuses to mount.
        sandbox.writeScript(
            "bin/mount",
            "[ $# -eq 0 ] && exit 0\n"
            "echo \"mount $*\" >> \"$QUORVANE_PLATFORM_ROOT/mount.log\"\n"
            "for f in $FAIL_MOUNT; do [ \"$2\" = \"$QUORVANE_PLATFORM_ROOT$f\" ] && exit 32; done\n"
            "exit 0");
        sandbox.writeScript("bin/umount",
                            "echo \"umount $*\" >> \"$QUORVANE_PLATFORM_ROOT/mount.log\"\nexit 0");
        sandbox.writeScript("bin/df", "echo 'Filesystem 1K-blocks Used Available Use% Mounted on'\n"
                                      "echo \"/dev/x 100000 0 ${DF_AVAILABLE:-100000} 0% $2\"");
        QFile block(sandbox.path("dev/mem"));
        QDir().mkpath(sandbox.path("dev"));
        EXPECT_TRUE(block.open(QIODevice::ReadWrite));
        EXPECT_TRUE(block.resize(0x40200000 + 0x10000));
    }

    QByteArray handoverTag() const
    {
        QFile block(mSandbox.path("dev/mem"));
        if (!block.open(QIODevice::ReadOnly) || !block.seek(0x40200000))
            return QByteArray();
        return block.read(16);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVANE_PLATFORM_ROOT", mSandbox.root());
        env.insert("PATH", mSandbox.path("bin") + ":" + env.value("PATH"));
        for (auto it = mExtra.begin(); it != mExtra.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }
    void setEnv(const QString& name, const QString& value) { mExtra[name] = value; }

  private:
    const Sandbox& mSandbox;
    QMap<QString, QString> mExtra;
};

struct RunResult
{
    QString output; // standard output
    bool finished = false;
    std::vector<PanelRecord> records;
};

// Runs the installer until its result line (and, on success, the hand-over
// write) appeared, then ends it: the program itself never exits.
inline std::vector<PanelRecord> resultDisplay(const std::vector<PanelRecord>& records);

inline RunResult runInstaller(const Board& board, const QStringList& arguments, PanelFifo& panel)
{
    QProcess process;
    process.setProcessEnvironment(board.environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QXR_PKG_INSTALL_BINARY, arguments);
    RunResult result;
    if (!process.waitForStarted(10000))
        return result;
    QDeadlineTimer deadline(60000);
    bool done = false;
    while (!deadline.hasExpired())
    {
        process.waitForReadyRead(100);
        result.output += QString::fromLocal8Bit(process.readAllStandardOutput());
        const auto records = panel.take();
        result.records.insert(result.records.end(), records.begin(), records.end());
        // The result display is complete: "E" and two digits, or "DONE" and
        // nine indicators.
        if (result.output.contains("SYSTEM UPDATE FAILED") && resultDisplay(result.records).size() == 3)
        {
            done = true;
            break;
        }
        if (result.output.contains("Would show OK on the matrix controller here.") &&
            resultDisplay(result.records).size() == 14 && board.handoverTag().startsWith("UPDATE_SUCCESS"))
        {
            done = true;
            break;
        }
        if (process.state() == QProcess::NotRunning)
            break;
    }
    process.kill();
    process.waitForFinished(10000);
    result.output += QString::fromLocal8Bit(process.readAllStandardOutput());
    result.finished = done;
    return result;
}

// Records behind the last all-LEDs-off command: the result display.
inline std::vector<PanelRecord> resultDisplay(const std::vector<PanelRecord>& records)
{
    for (std::size_t i = records.size(); i-- > 0;)
        if (records[i].command == 8)
            return std::vector<PanelRecord>(records.begin() + long(i), records.end());
    return {};
}

} // namespace Quorvane::Test
