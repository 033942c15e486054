/*
 * Verifies a package and installs it on a worker thread, reporting progress and the result by
 * signals. launch() stores the parameters and starts run(), which opens and verifies the package,
 * counts the work and hands over to installSequence(). The package type decides there which
 * partitions are mounted and written. Both stages leave through finish(), which unmounts, closes
 * the log and emits Done with a result code.
 */
#include "installer/InstallThread.h"

#include "installer/ErrorReport.h"
#include "installer/InstallProgressNotifier.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"
#include "installer/PackageSignature.h"
#include "installer/Pkg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace Quorvane
{
namespace
{

// Removes only what the folder holds directly; subdirectories and their contents stay.
void clearFolder(const QString& path)
{
    QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}

} // namespace

InstallVerifier::InstallVerifier(const QString& packagePath, const QString& publicKeyPath)
    : mPackagePath(packagePath), mPublicKeyPath(publicKeyPath)
{
}

// The MD5 head is checked first, so a damaged package fails before the signature file is looked
// for. Once a public key is configured, a missing or wrong signature refuses the package.
bool InstallVerifier::verify(CompositeFile& file)
{
    if (!mHead.verify(file))
        return false;
    if (mPublicKeyPath.isEmpty())
    {
        writeLog(QStringLiteral("    package is unsigned (no public key configured)."));
        return true;
    }
    QFile signatureFile(signaturePath(mPackagePath));
    if (!signatureFile.open(QIODevice::ReadOnly))
    {
        writeLog(QStringLiteral("    package signature missing: ") + signatureFile.fileName());
        return false;
    }
    const QByteArray signature = signatureFile.readAll();
    QString error;
    if (!verifyPackageSignature(file, signature, mPublicKeyPath, error))
    {
        writeLog(QStringLiteral("    ") + error);
        return false;
    }
    writeLog(QStringLiteral("    package signature verified."));
    return true;
}

InstallThread::InstallThread() : mNotifier(new InstallProgressNotifier)
{
    mBoardTable = {{"0", 0},  {"1", 0},  {"2", 0},  {"3", 0},  {"4", 0}, {"5", 32},
                   {"7", 16}, {"8", 32}, {"16", 0}, {"17", 0}, {"18", 0}};
    // The order must match the Mount enum, because the loop index is also the enum value: 0 is
    // Service and mounts /service, 5 is Update and mounts /update.
    static const char* const mountPoints[] = {"/service", "/boot",      "/kernel",
                                              "/rootfs",  "/ferun_usr", "/update"};
    for (std::size_t i = 0; i < mPartitions.size(); ++i)
        mPartitions[i] = std::make_unique<PartitionMount>(mountRootPath() + QLatin1String(mountPoints[i]));

    // If the read fails, mBoardId stays empty. No table entry matches that, so installSequence()
    // then refuses packages of type 2 and 3 with code 3.
    QProcess cat(this);
    cat.start(QStringLiteral("cat"), {platformPath(installerSettings().boardIdFile)}, QIODevice::ReadWrite);
    if (cat.waitForStarted(30000) && cat.waitForFinished(30000) && cat.exitStatus() == QProcess::NormalExit &&
        cat.exitCode() == 0)
    {
        QByteArray output = cat.readAllStandardOutput();
        // The ID ends at the first NUL, and newlines are dropped, so that it compares equal to the
        // plain keys of mBoardTable.
        const int zero = output.indexOf('\0');
        if (zero >= 0)
            output.truncate(zero);
        mBoardId = QString::fromLocal8Bit(output).remove(QLatin1Char('\n'));
    }
    mPackage = std::make_unique<Pkg>(1, mNotifier);
    // A direct connection runs the slot in the thread that emits. A queued one would wait for the
    // event loop of the thread that created this object.
    connect(mNotifier, &InstallProgressNotifier::bytesProcessed, this, &InstallThread::OnPkgBytesProcessed,
            Qt::DirectConnection);
}

// run() uses the package, so the thread must end first. The notifier goes last because the package
// was given a pointer to it.
InstallThread::~InstallThread()
{
    wait();
    mPackage.reset();
    delete mNotifier;
}

// Everything run() reads is stored before start(), so the new thread sees complete values.
void InstallThread::launch(bool firstInstallation, const QString& packagePath, const QString& logFileName,
                           int dateTimeMode, bool formatFlag)
{
    mFirstInstallation = firstInstallation;
    mPackagePath = packagePath;
    mLogFileName = logFileName;
    mDateTimeMode = dateTimeMode;
    mFormatFlag = formatFlag;
    QFile::remove(updateFolderPath() + QStringLiteral("/qxr-pkg-install"));
    start(QThread::HighestPriority);
}

void InstallThread::OnPkgBytesProcessed(qint64 bytes)
{
    mProcessedBytes += bytes;
    emit InstallProgressed(mProcessedBytes);
}

void InstallThread::run()
{
    emit NewActivityStarted(tr("UPDATING THE OPERATING SYSTEM"));
    emit NewActivityStarted(tr("Please do not turn the instrument off"));
    // Gives the package file up to 10 seconds to appear, 100 tries of 100 ms each.
    for (int i = 0; i < 100 && !QFileInfo::exists(mPackagePath); ++i)
        QThread::msleep(100);

    InstallVerifier verifier(mPackagePath, mPublicKeyPath);
    {
        // Opened briefly for its size, which serves as the progress total until the real byte
        // count is known further down.
        CompositeFile file(mPackagePath);
        if (mPackagePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        {
            finish(false, 0);
            return;
        }
        emit BytesToProcessCalculated(file.size());
        file.close();
    }
    if (!mPackage->open(mPackagePath, mLogFileName, false, verifier, mFirstInstallation))
    {
        finish(false, 0);
        return;
    }
    mPackage->setDateTimeMode(unsigned(mDateTimeMode));
    // A package without chunks counts as a failure, not as an empty success.
    mChunkWeight = mPackage->countChunks();
    if (mChunkWeight == 0)
    {
        finish(false, 0);
        return;
    }
    if (!mPackage->countBytesToProcess(temporaryRootPath()))
    {
        finish(false, 0);
        return;
    }
    emit BytesToProcessCalculated(mPackage->bytesToProcess());
    installSequence();
}

// Logs the outcome only. The caller decides whether a failure ends the installation: /kernel and
// /rootfs are required, /ferun_usr just gives a warning.
bool InstallThread::mountUserPartition(Mount which, const char* name)
{
    const QString partition = QLatin1String(name);
    if (mPartitions[which]->mount(1))
    {
        writeLog(QStringLiteral("Mounting partition ") + partition + QStringLiteral(": succeeded."));
        return true;
    }
    writeLog(QStringLiteral("Mounting partition ") + partition + QStringLiteral(": failed."));
    return false;
}

// Type 1 writes the boot and service partitions, type 2 runs the scripts and writes the user
// partitions, and type 3 does both in that order. Every failing step calls finish() and returns at
// once, so no later step runs on a half-done one.
void InstallThread::installSequence()
{
    const int type = processPackageType();
    if (type != 1 && type != 2 && type != 3)
    {
        reportError(402, QStringLiteral("invalid pkg type code: ") + QString::number(type));
        finish(false, 1);
        return;
    }
    // Refused before anything is written or run: a board must not be
    // formatted by a package that then turns out not to be meant for it.
    if ((type == 2 || type == 3) && !mBoardTable.contains(mBoardId))
    {
        writeLog(QStringLiteral("Product not supported."));
        finish(false, 3);
        return;
    }
    if (type == 1 || type == 3)
    {
        if (!mPartitions[Boot]->mount(1))
        {
            reportError(501, QStringLiteral("can't mount partition: /boot"));
            finish(false, 6);
            return;
        }
        if (!mPackage->extractSystemImage(bootFolderPath(), Chunk::BOOT_MLO) ||
            !mPackage->extractSystemImage(bootFolderPath(), Chunk::BOOT_UBOOT))
        {
            finish(false, 7);
            return;
        }
        mPartitions[Boot]->unmount();
        if (!mPartitions[Service]->mount(1))
        {
            reportError(501, QStringLiteral("can't mount partition: /service"));
            finish(false, 6);
            return;
        }
        // Walks all image codes from SERVICE_KERNEL to LAUNCHER_CONFIG, so a code added between
        // the two is extracted here as well.
        for (quint32 image = Chunk::SERVICE_KERNEL; image <= Chunk::LAUNCHER_CONFIG; ++image)
        {
            if (!mPackage->extractSystemImage(serviceFolderPath(), image))
            {
                finish(false, 7);
                return;
            }
        }
        // Type 1 ends with /service still mounted; finish() unmounts it.
        if (type == 1)
        {
            finish(true, 0);
            return;
        }
        mPartitions[Service]->unmount();
    }

    const QString scripts = scriptFolderPath();
    // Files left by an earlier run are removed so they cannot mix with the scripts of this
    // package.
    if (QDir(scripts).exists())
    {
        clearFolder(scripts);
    }
    else if (!QDir(temporaryRootPath()).mkdir(QStringLiteral("script")))
    {
        reportError(403, QStringLiteral("can't create extract dir: ") + scripts + QStringLiteral(" from ") +
                             QDir::currentPath());
        finish(false, 8);
        return;
    }
    if (!QDir(scripts).exists())
    {
        reportError(403, QStringLiteral("Not existing extract path: ") + scripts);
        finish(false, 8);
        return;
    }
    if (!mPackage->extractScripts(scripts))
    {
        finish(false, 7);
        return;
    }
    // Holds one empty string, so the scripts receive a single empty argument.
    const QStringList noArguments{QString()};
    // For type 2 the script is run without asking whether the package has it; for type 3 it runs
    // only when present. clean.sh and post.sh follow the same rule.
    if (type == 2 || mPackage->hasScript(QStringLiteral("pre.sh")))
    {
        emit scriptStarted(true);
        const bool ok = mPackage->runPackageScript(scripts, QStringLiteral("/pre.sh"), noArguments);
        emit scriptStarted(false);
        if (!ok)
        {
            finish(false, 9);
            return;
        }
    }
    if ((type == 2 || mPackage->hasScript(QStringLiteral("clean.sh"))) &&
        !mPackage->runPackageScript(scripts, QStringLiteral("/clean.sh"), noArguments))
    {
        finish(false, 9);
        return;
    }
    if (!mPackage->runConditionScripts(scripts))
    {
        finish(false, 7);
        return;
    }
    // Must come before format.sh, whose arguments are built from these requests.
    if (!mPackage->markWriteRequests(kernelFolderPath()))
    {
        finish(false, 10);
        return;
    }
    if (mPackage->hasScript(QStringLiteral("format.sh")))
    {
        bool requests[5] = {};
        const unsigned codes[] = {3, 4, 5, 7, 8};
        for (int i = 0; i < 5; ++i)
        {
            if (!mPackage->hasWriteRequest(codes[i], requests[i]))
            {
                finish(false, 10);
                return;
            }
        }
        // format.sh gets the format flag, the write requests for codes 3 and 4, and the board's
        // number. Board "7" with the flag set and only code 3 requested gives "1", "1", "0", "16".
        const int parameter = mBoardTable.value(mBoardId, 0);
        const QStringList arguments{mFormatFlag ? QStringLiteral("1") : QStringLiteral("0"),
                                    requests[0] ? QStringLiteral("1") : QStringLiteral("0"),
                                    requests[1] ? QStringLiteral("1") : QStringLiteral("0"),
                                    QString::number(parameter < 0 ? 0 : parameter)};
        if (!mPackage->runPackageScript(scripts, QStringLiteral("/format.sh"), arguments))
        {
            finish(false, 9);
            return;
        }
    }
    // The user partitions are mounted only now, because format.sh has to run before anything is
    // written to them.
    if (!mountUserPartition(Kernel, "/kernel"))
    {
        reportError(501, QStringLiteral("can't mount partition: /kernel"));
        finish(false, 10);
        return;
    }
    if (!mountUserPartition(Rootfs, "/rootfs"))
    {
        reportError(501, QStringLiteral("can't mount partition: /rootfs"));
        finish(false, 10);
        return;
    }
    if (!mountUserPartition(FerunUsr, "/ferun_usr"))
        reportWarning(501, QStringLiteral("can't mount partition: /ferun_usr"));
    // The need is counted and compared with the partitions before the first extraction, so a
    // package that does not fit stops with code 11 and no user file written.
    if (!mPackage->countRequiredSpace(temporaryRootPath()))
    {
        finish(false, 0);
        return;
    }
    if (!mPackage->checkPartitionSpace())
    {
        finish(false, 11);
        return;
    }
    // Stops at the first failure. Directories come before the tars and files, and links follow
    // once all of these are in place.
    if (!mPackage->extractSystemImage(kernelFolderPath(), Chunk::USER_KERNEL) ||
        !mPackage->extractDirectories() || !mPackage->extractTars(temporaryRootPath()) ||
        !mPackage->extractFiles(temporaryRootPath()))
    {
        finish(false, 7);
        return;
    }
    if (!mPackage->extractLinks(temporaryRootPath()))
    {
        finish(false, 0);
        return;
    }
    if (type == 2 || mPackage->hasScript(QStringLiteral("post.sh")))
    {
        writeLog(QStringLiteral("Executing script 'post.sh'..."));
        // post.sh runs with the log closed, so its output is captured and written after the log is
        // open again.
        mPackage->close(LogReopenLater);
        emit scriptStarted(true);
        QString output, errorOutput;
        const bool ok = mPackage->runScriptCapturing(scripts, QStringLiteral("/post.sh"), noArguments, output,
                                                     errorOutput);
        emit scriptStarted(false);
        // Mounted before the log is reopened and before the script's result is looked at, so the
        // output of a failed post.sh is logged too.
        if (!mPartitions[Update]->mount(1))
        {
            finish(false, 0);
            return;
        }
        mPackage->reopenLog();
        logProcessOutput(output, false);
        if (!ok)
        {
            writeLog(QStringLiteral("FAILED."));
            finish(false, 0);
            return;
        }
        writeLog(QStringLiteral("OK."));
    }
    // The kernel is committed last; a failure in any step above returns before this point.
    mPackage->commitUserKernel(kernelFolderPath());
    finish(true, 0);
}

// The common exit for success and failure. It may run before anything was mounted, and asks each
// partition of the package's type to unmount regardless. The log is closed before the Update
// partition is unmounted, and Done is emitted last, so receivers find the cleanup finished.
void InstallThread::finish(bool ok, int code)
{
    const int type = processPackageType();
    if (type == 1 || type == 3)
    {
        mPartitions[Boot]->unmount();
        mPartitions[Service]->unmount();
    }
    if (type == 2 || type == 3)
    {
        clearFolder(scriptFolderPath());
        mPartitions[Kernel]->unmount();
        mPartitions[Rootfs]->unmount();
        mPartitions[FerunUsr]->unmount();
    }
    if (ok)
    {
        mPackage->log(tr("Update completed sucessfully."));
        mPackage->close(LogSuccess);
    }
    else
    {
        mPackage->close(LogFailure);
    }
    mPartitions[Update]->unmount();
    emit Done(ok, code);
}

} // namespace Quorvane
