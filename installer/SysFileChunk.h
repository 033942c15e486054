#pragma once

#include "installer/Chunk.h"

namespace Quorvane
{

// The package description carried along with the package.
class XmlChunk : public Chunk
{
  public:
    XmlChunk();
    XmlChunk(const QString& sourcePath, const QString& version);

    bool save(CompositeFile& file) override;
    bool verifyItems(QList<ErrorItem>& errors) override;
    bool extract(CompositeFile& file, ExtractInfo& info) override;

  private:
    QString mVersion;
    QString mSourcePath;
};

// One system image (kernel, root file system, programs, boot loaders),
// installed under a fixed name only once its digest checks.
class SysFileChunk : public Chunk
{
  public:
    SysFileChunk(const QString& sourcePath, quint32 type);
    SysFileChunk(quint32 type, InstallProgressNotifier* notifier);
    explicit SysFileChunk(quint32 type);

    bool save(CompositeFile& file) override;
    bool verifyItems(QList<ErrorItem>& errors) override;
    bool extract(CompositeFile& file, ExtractInfo& info) override;
    bool commit(const QString& directory) override;

    bool countBytes(const ExtractInfo& info);
    bool markPartitions(const ExtractInfo& info);
    bool installedPath(QString& path) const;

    static quint32 typeFromName(const QString& name);
    static QString installedFileName(quint32 type);

  private:
    QString mSourcePath;
    QString mInstalledPath;
};

} // namespace Quorvane
