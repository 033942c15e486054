#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace Quorvane
{

// A package split into volumes (base or base.001, then base.002, ...) read
// and written as one seekable file.
class CompositeFile
{
  public:
    enum SplitMode
    {
        SplitBySize = 1,
        SplitUnsupported = 2
    };

    CompositeFile();
    explicit CompositeFile(const QString& name);
    CompositeFile(const QString& name, qint64 maxVolumeSize, int splitMode);
    ~CompositeFile();
    CompositeFile(const CompositeFile&) = delete;
    CompositeFile& operator=(const CompositeFile&) = delete;

    void setFileName(const QString& name);
    QString fileName() const { return mBaseName; }
    int volumeCount() const { return mVolumes.size(); }
    QString volumeName(int index) const { return mVolumes.at(index)->fileName(); }

    bool open(QIODevice::OpenMode mode);
    bool isOpen() const;
    void close();
    qint64 size() const;
    qint64 pos() const;
    bool seek(qint64 position);
    qint64 seek(qint64 offset, int whence);
    qint64 read(char* data, qint64 maxSize);
    QByteArray read(qint64 maxSize);
    qint64 write(const char* data, qint64 size);
    int stat(struct stat* buffer) const;
    bool renameFirstVolume();

    // Name class of a package name: 0 plain, 1 first volume with number,
    // 2 later volume, 3 anything else.
    static int nameClass(const QString& name);

  private:
    QString nextVolumeName() const;
    void deleteVolumes();

    QString mBaseName;
    int mSplitMode = SplitBySize;
    qint64 mMaxVolumeSize = 0;
    QList<QFile*> mVolumes;
    int mCurrent = -1;
};

} // namespace Quorvane
