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
    void setPublicKeyPath(const QString& path) { publicKeyPath_ = path; }
    const QString& boardId() const { return boardId_; }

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

    std::unique_ptr<Pkg> package_;
    bool firstInstallation_ = false;
    QString packagePath_;
    QString logFileName_;
    bool formatFlag_ = false;
    int chunkWeight_ = 0;
    qint64 processedBytes_ = 0;
    int dateTimeMode_ = 0;
    std::array<std::unique_ptr<PartitionMount>, 6> partitions_;
    InstallProgressNotifier* notifier_;
    QMap<QString, int> boardTable_;
    QString boardId_;
    QString publicKeyPath_;
};

// The installer's check of a package: the MD5 head, and when a public key
// is configured, a detached signature beside the package.
class InstallVerifier : public IPkgVerifier
{
  public:
    InstallVerifier(const QString& packagePath, const QString& publicKeyPath);
    bool verify(CompositeFile& file) override;
    qint64 bytesVerified() const override { return head_.bytesVerified(); }
    qint64 bytesToVerify() const override { return head_.bytesToVerify(); }

  private:
    Md5HeadVerifier head_;
    QString packagePath_;
    QString publicKeyPath_;
};

} // namespace Quorvane
