#pragma once

#include "installer/PartitionMount.h"
#include "installer/PkgVerifier.h"

#include <QMap>
#include <QString>
#include <QThread>

#include <array>
#include <memory>

namespace Quorvane
{

class InstallProgressNotifier;
class Pkg;

// Runs one installation off the main thread so the panel keeps animating.
class InstallThread : public QThread
{
    Q_OBJECT
  public:
    InstallThread();
    ~InstallThread() override;

    void launch(bool firstInstallation, const QString& packagePath, const QString& logFileName,
                int dateTimeMode, bool formatFlag);

    // Optional detached-signature check; empty means unsigned packages pass.
    void setPublicKeyPath(const QString& path) { mPublicKeyPath = path; }
    const QString& boardId() const { return mBoardId; }

  signals:
    void NewActivityStarted(QString message);
    void Done(bool ok, int code);
    void InstallProgressed(qint64 bytes);
    void BytesToProcessCalculated(qint64 bytes);
    void scriptStarted(bool started);

  public slots:
    void OnPkgBytesProcessed(qint64 bytes);

  protected:
    void run() override;

  private:
    enum Mount
    {
        Service,
        Boot,
        Kernel,
        Rootfs,
        FerunUsr,
        Update
    };

    void installSequence();
    void finish(bool ok, int code);
    bool mountUserPartition(Mount which, const char* name);
    void clearScriptFolder();

    std::unique_ptr<Pkg> mPackage;
    bool mFirstInstallation = false;
    QString mPackagePath;
    QString mLogFileName;
    bool mFormatFlag = false;
    int mChunkWeight = 0;
    qint64 mProcessedBytes = 0;
    int mDateTimeMode = 0;
    std::array<std::unique_ptr<PartitionMount>, 6> mPartitions;
    InstallProgressNotifier* mNotifier;
    QMap<QString, int> mBoardTable;
    QString mBoardId;
    QString mPublicKeyPath;
};

// The installer's check of a package: the MD5 head, and when a public key
// is configured, a detached signature beside the package.
class InstallVerifier : public IPkgVerifier
{
  public:
    InstallVerifier(const QString& packagePath, const QString& publicKeyPath);
    bool verify(CompositeFile& file) override;
    qint64 bytesVerified() const override { return mHead.bytesVerified(); }
    qint64 bytesToVerify() const override { return mHead.bytesToVerify(); }

  private:
    Md5HeadVerifier mHead;
    QString mPackagePath;
    QString mPublicKeyPath;
};

} // namespace Quorvane
