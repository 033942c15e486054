#pragma once

#include "installer/CompositeFile.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <vector>

#include <archive.h>

namespace Quorvane
{

class InstallProgressNotifier;

// Extracts a tar archive (plain, gzip or bzip2) straight out of its window
// of the package file, never copying it out first.
class TarX : public QObject
{
    Q_OBJECT
  public:
    TarX(CompositeFile* file, qint64 offset, quint32 size, InstallProgressNotifier* notifier);

    // 0 on success, -1 on failure. With patterns, only matching entries are
    // written. The directory is entered through directoryFd when one is
    // given, so no link on the way to it is followed.
    int extract(const QString& directory, const QStringList& patterns, int directoryFd = -1);
    int takeErrors(QStringList& out);

    // With collection on, extract() also takes the MD5 (lower-case hex) of
    // every regular file as its data passes on to the disk, keyed by the
    // entry's name without leading "./". Only files written in full are
    // listed; a later entry of the same name replaces or removes its digest.
    void setCollectDigests(bool collect) { mCollectDigests = collect; }
    const QHash<QString, QByteArray>& digests() const { return mDigests; }
    static QString digestKey(QString name);

  private:
    static int openCallback(archive* reader, void* data);
    static la_ssize_t readCallback(archive* reader, void* data, const void** buffer);
    static la_int64_t skipCallback(archive* reader, void* data, la_int64_t request);
    static int closeCallback(archive* reader, void* data);
    int readLoop(archive* writer, archive* match);

    CompositeFile* mFile;
    qint64 mOffset;
    quint32 mSize;
    qint64 mLastByte;
    bool mSeekable = false;
    QStringList mErrors;
    bool mConstructorError = false;
    InstallProgressNotifier* mNotifier;
    std::vector<char> mBuffer;
    bool mCollectDigests = false;
    QHash<QString, QByteArray> mDigests;
};

} // namespace Quorvane
