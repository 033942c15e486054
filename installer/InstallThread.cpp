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

void clearFolder(const QString& path)
{
    QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}

} // namespace

InstallVerifier::InstallVerifier(const QString& packagePath, const QString& publicKeyPath)
    : packagePath_(packagePath), publicKeyPath_(publicKeyPath)
{
}

bool InstallVerifier::verify(CompositeFile& file)
{
    if (!head_.verify(file))
        return false;
    if (publicKeyPath_.isEmpty())
    {
        writeLog(QStringLiteral("    package is unsigned (no public key configured)."));
        return true;
    }
    QFile signatureFile(signaturePath(packagePath_));
    if (!signatureFile.open(QIODevice::ReadOnly))
    {
        writeLog(QStringLiteral("    package signature missing: ") + signatureFile.fileName());
        return false;
    }
    const QByteArray signature = signatureFile.readAll();
    QString error;
    if (!verifyPackageSignature(file, signature, publicKeyPath_, error))
    {
        writeLog(QStringLiteral("    ") + error);
        return false;
    }
    writeLog(QStringLiteral("    package signature verified."));
    return true;
}

InstallThread::InstallThread() : notifier_(new InstallProgressNotifier)
{
    boardTable_ = {{"0", 0},  {"1", 0},  {"2", 0},  {"3", 0},  {"4", 0}, {"5", 32},
                   {"7", 16}, {"8", 32}, {"16", 0}, {"17", 0}, {"18", 0}};
    static const char* const mountPoints[] = {"/service", "/boot",      "/kernel",
                                              "/rootfs",  "/ferun_usr", "/update"};
    for (std::size_t i = 0; i < partitions_.size(); ++i)
        partitions_[i] = std::make_unique<PartitionMount>(mountRootPath() + QLatin1String(mountPoints[i]));

    QProcess cat(this);
    cat.start(QStringLiteral("cat"), {platformPath(installerSettings().boardIdFile)}, QIODevice::ReadWrite);
    if (cat.waitForStarted(30000) && cat.waitForFinished(30000) && cat.exitStatus() == QProcess::NormalExit &&
        cat.exitCode() == 0)
    {
        QByteArray output = cat.readAllStandardOutput();
        const int zero = output.indexOf('\0');
        if (zero >= 0)
            output.truncate(zero);
        boardId_ = QString::fromLocal8Bit(output).remove(QLatin1Char('\n'));
    }
    package_ = std::make_unique<Pkg>(1, notifier_);
    connect(notifier_, &InstallProgressNotifier::bytesProcessed, this, &InstallThread::OnPkgBytesProcessed,
            Qt::DirectConnection);
}

InstallThread::~InstallThread()
{
    wait();
    package_.reset();
    delete notifier_;
}

void InstallThread::launch(bool firstInstallation, const QString& packagePath, const QString& logFileName,
                           int dateTimeMode, bool formatFlag)
{
    firstInstallation_ = firstInstallation;
    packagePath_ = packagePath;
    logFileName_ = logFileName;
    dateTimeMode_ = dateTimeMode;
    formatFlag_ = formatFlag;
    QFile::remove(updateFolderPath() + QStringLiteral("/qxr-pkg-install"));
    start(QThread::HighestPriority);
}

void InstallThread::OnPkgBytesProcessed(qint64 bytes)
{
    processedBytes_ += bytes;
    emit InstallProgressed(processedBytes_);
}

void InstallThread::run()
{
    emit NewActivityStarted(tr("UPDATING THE OPERATING SYSTEM"));
    emit NewActivityStarted(tr("Please do not turn the instrument off"));
    for (int i = 0; i < 100 && !QFileInfo::exists(packagePath_); ++i)
        QThread::msleep(100);

    InstallVerifier verifier(packagePath_, publicKeyPath_);
    {
        CompositeFile file(packagePath_);
        if (packagePath_.isEmpty() || !file.open(QIODevice::ReadOnly))
        {
            finish(false, 0);
            return;
        }
        emit BytesToProcessCalculated(file.size());
        file.close();
    }
    if (!package_->open(packagePath_, logFileName_, false, verifier, firstInstallation_))
    {
        finish(false, 0);
        return;
    }
    package_->setDateTimeMode(unsigned(dateTimeMode_));
    chunkWeight_ = package_->countChunks();
    if (chunkWeight_ == 0)
    {
        finish(false, 0);
        return;
    }
    if (!package_->countBytesToProcess(temporaryRootPath()))
    {
        finish(false, 0);
        return;
    }
    emit BytesToProcessCalculated(package_->bytesToProcess());
    installSequence();
}

bool InstallThread::mountUserPartition(Mount which, const char* name)
{
    const QString partition = QLatin1String(name);
    if (partitions_[which]->mount(1))
    {
        writeLog(QStringLiteral("Mounting partition ") + partition + QStringLiteral(": succeeded."));
        return true;
    }
    writeLog(QStringLiteral("Mounting partition ") + partition + QStringLiteral(": failed."));
    return false;
}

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
    if ((type == 2 || type == 3) && !boardTable_.contains(boardId_))
    {
        writeLog(QStringLiteral("Product not supported."));
        finish(false, 3);
        return;
    }
    if (type == 1 || type == 3)
    {
        if (!partitions_[Boot]->mount(1))
        {
            reportError(501, QStringLiteral("can't mount partition: /boot"));
            finish(false, 6);
            return;
        }
        if (!package_->extractSystemImage(bootFolderPath(), Chunk::BOOT_MLO) ||
            !package_->extractSystemImage(bootFolderPath(), Chunk::BOOT_UBOOT))
        {
            finish(false, 7);
            return;
        }
        partitions_[Boot]->unmount();
        if (!partitions_[Service]->mount(1))
        {
            reportError(501, QStringLiteral("can't mount partition: /service"));
            finish(false, 6);
            return;
        }
        for (quint32 image = Chunk::SERVICE_KERNEL; image <= Chunk::LAUNCHER_CONFIG; ++image)
        {
            if (!package_->extractSystemImage(serviceFolderPath(), image))
            {
                finish(false, 7);
                return;
            }
        }
        if (type == 1)
        {
            finish(true, 0);
            return;
        }
        partitions_[Service]->unmount();
    }

    const QString scripts = scriptFolderPath();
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
    if (!package_->extractScripts(scripts))
    {
        finish(false, 7);
        return;
    }
    const QStringList noArguments{QString()};
    if (type == 2 || package_->hasScript(QStringLiteral("pre.sh")))
    {
        emit scriptStarted(true);
        const bool ok = package_->runPackageScript(scripts, QStringLiteral("/pre.sh"), noArguments);
        emit scriptStarted(false);
        if (!ok)
        {
            finish(false, 9);
            return;
        }
    }
    if ((type == 2 || package_->hasScript(QStringLiteral("clean.sh"))) &&
        !package_->runPackageScript(scripts, QStringLiteral("/clean.sh"), noArguments))
    {
        finish(false, 9);
        return;
    }
    if (!package_->runConditionScripts(scripts))
    {
        finish(false, 7);
        return;
    }
    if (!package_->markWriteRequests(kernelFolderPath()))
    {
        finish(false, 10);
        return;
    }
    if (package_->hasScript(QStringLiteral("format.sh")))
    {
        bool requests[5] = {};
        const unsigned codes[] = {3, 4, 5, 7, 8};
        for (int i = 0; i < 5; ++i)
        {
            if (!package_->hasWriteRequest(codes[i], requests[i]))
            {
                finish(false, 10);
                return;
            }
        }
        const int parameter = boardTable_.value(boardId_, 0);
        const QStringList arguments{formatFlag_ ? QStringLiteral("1") : QStringLiteral("0"),
                                    requests[0] ? QStringLiteral("1") : QStringLiteral("0"),
                                    requests[1] ? QStringLiteral("1") : QStringLiteral("0"),
                                    QString::number(parameter < 0 ? 0 : parameter)};
        if (!package_->runPackageScript(scripts, QStringLiteral("/format.sh"), arguments))
        {
            finish(false, 9);
            return;
        }
    }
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
    if (!package_->countRequiredSpace(temporaryRootPath()))
    {
        finish(false, 0);
        return;
    }
    if (!package_->checkPartitionSpace())
    {
        finish(false, 11);
        return;
    }
    if (!package_->extractSystemImage(kernelFolderPath(), Chunk::USER_KERNEL) ||
        !package_->extractDirectories() || !package_->extractTars(temporaryRootPath()) ||
        !package_->extractFiles(temporaryRootPath()))
    {
        finish(false, 7);
        return;
    }
    if (!package_->extractLinks(temporaryRootPath()))
    {
        finish(false, 0);
        return;
    }
    if (type == 2 || package_->hasScript(QStringLiteral("post.sh")))
    {
        writeLog(QStringLiteral("Executing script 'post.sh'..."));
        package_->close(LogReopenLater);
        emit scriptStarted(true);
        QString output, errorOutput;
        const bool ok = package_->runScriptCapturing(scripts, QStringLiteral("/post.sh"), noArguments, output,
                                                     errorOutput);
        emit scriptStarted(false);
        if (!partitions_[Update]->mount(1))
        {
            finish(false, 0);
            return;
        }
        package_->reopenLog();
        logProcessOutput(output, false);
        if (!ok)
        {
            writeLog(QStringLiteral("FAILED."));
            finish(false, 0);
            return;
        }
        writeLog(QStringLiteral("OK."));
    }
    package_->commitUserKernel(kernelFolderPath());
    finish(true, 0);
}

void InstallThread::finish(bool ok, int code)
{
    const int type = processPackageType();
    if (type == 1 || type == 3)
    {
        partitions_[Boot]->unmount();
        partitions_[Service]->unmount();
    }
    if (type == 2 || type == 3)
    {
        clearFolder(scriptFolderPath());
        partitions_[Kernel]->unmount();
        partitions_[Rootfs]->unmount();
        partitions_[FerunUsr]->unmount();
    }
    if (ok)
    {
        package_->log(tr("Update completed sucessfully."));
        package_->close(LogSuccess);
    }
    else
    {
        package_->close(LogFailure);
    }
    partitions_[Update]->unmount();
    emit Done(ok, code);
}

} // namespace Quorvane
