#include "installer/CompositeFile.h"

#include "installer/ErrorReport.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace Quorvane
{

CompositeFile::CompositeFile() = default;

CompositeFile::CompositeFile(const QString& name) : CompositeFile(name, 4294967295LL, SplitBySize) {}

CompositeFile::CompositeFile(const QString& name, qint64 maxVolumeSize, int splitMode)
    : mBaseName(name), mSplitMode(splitMode), mMaxVolumeSize(maxVolumeSize)
{
    mVolumes.append(new QFile(name));
}

CompositeFile::~CompositeFile()
{
    deleteVolumes();
}

void CompositeFile::deleteVolumes()
{
    for (QFile* volume : mVolumes)
    {
        volume->close();
        delete volume;
    }
    mVolumes.clear();
    mCurrent = -1;
}

int CompositeFile::nameClass(const QString& name)
{
    static const QRegularExpression numbered(QStringLiteral("\\.[a-z][a-z][a-z]\\.[0-9][0-9][0-9]$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral("\\.[a-z][a-z][a-z]$"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (numbered.match(name).hasMatch())
        return name.endsWith(QLatin1String(".001"), Qt::CaseInsensitive) ? 1 : 2;
    if (plain.match(name).hasMatch())
        return 0;
    return 3;
}

QString CompositeFile::nextVolumeName() const
{
    const int count = mVolumes.size();
    if (count == 0)
        return mBaseName;
    return mBaseName + QLatin1Char('.') + QString::number(count + 1).rightJustified(3, QLatin1Char('0'));
}

void CompositeFile::setFileName(const QString& name)
{
    if (isOpen())
    {
        reportError(600, QStringLiteral("Can't set filename: file is opened."));
        return;
    }
    const int kind = nameClass(name);
    if (kind == 2 || kind == 3)
    {
        mBaseName.clear();
        reportWarning(602, QStringLiteral("Invalid composite file name (") + name + QLatin1Char(')'));
        return;
    }
    mBaseName = kind == 1 ? name.left(name.size() - 4) : name;
    if (!mVolumes.isEmpty())
    {
        reportWarning(601, QStringLiteral("Old volume list will be cleared."));
        deleteVolumes();
    }
    mVolumes.append(new QFile(name));
    for (;;)
    {
        const QString next = nextVolumeName();
        if (!QFile::exists(next))
            break;
        mVolumes.append(new QFile(next));
        qDebug() << "Detected pkg volume:" << next;
    }
}

bool CompositeFile::open(QIODevice::OpenMode mode)
{
    if (mVolumes.isEmpty())
        return false;
    bool ok = true;
    for (QFile* volume : mVolumes)
        ok = volume->open(mode) && ok;
    mCurrent = 0;
    return ok;
}

bool CompositeFile::isOpen() const
{
    if (mVolumes.isEmpty())
        return false;
    for (const QFile* volume : mVolumes)
        if (!volume->isOpen())
            return false;
    return true;
}

void CompositeFile::close()
{
    for (QFile* volume : mVolumes)
        volume->close();
    mCurrent = -1;
}

qint64 CompositeFile::size() const
{
    qint64 total = 0;
    for (const QFile* volume : mVolumes)
        total += volume->size();
    return total;
}

qint64 CompositeFile::pos() const
{
    if (mCurrent < 0 || mCurrent >= mVolumes.size())
        return -1;
    qint64 before = 0;
    for (int i = 0; i < mCurrent; ++i)
        before += mVolumes[i]->size();
    return before + mVolumes[mCurrent]->pos();
}

bool CompositeFile::seek(qint64 position)
{
    if (mSplitMode == SplitUnsupported)
    {
        reportError(603, QStringLiteral("seek error (unsupported split mode)!"));
        return false;
    }
    if (mSplitMode != SplitBySize)
    {
        reportError(604, QStringLiteral("seek error (unknown split mode)!"));
        return false;
    }
    if (mVolumes.isEmpty())
    {
        mCurrent = -1;
        return false;
    }
    // A position past the last volume has no volume to land in.
    if (position < 0)
        return false;
    qint64 remaining = position;
    for (int i = 0; i < mVolumes.size(); ++i)
    {
        const qint64 volumeSize = mVolumes[i]->size();
        if (remaining <= volumeSize)
        {
            mCurrent = i;
            return mVolumes[i]->seek(remaining);
        }
        remaining -= volumeSize;
    }
    return false;
}

qint64 CompositeFile::seek(qint64 offset, int whence)
{
    bool ok = false;
    if (whence == 0)
        ok = seek(offset);
    else if (whence == 1)
        ok = seek(pos() + offset);
    else
        return -1;
    return ok ? pos() : -1;
}

qint64 CompositeFile::read(char* data, qint64 maxSize)
{
    if (mCurrent < 0 || mCurrent >= mVolumes.size())
        return -1;
    if (mSplitMode == SplitUnsupported)
    {
        reportError(603, QStringLiteral("read error (unsupported split mode)!"));
        return -1;
    }
    if (mSplitMode != SplitBySize)
    {
        reportError(604, QStringLiteral("read error (unknown split mode)!"));
        return -1;
    }
    qint64 remaining = maxSize;
    qint64 total = 0;
    for (;;)
    {
        QFile* volume = mVolumes[mCurrent];
        const qint64 position = volume->pos();
        const qint64 volumeSize = volume->size();
        qint64 now = remaining;
        if (position + remaining > volumeSize)
            now = std::max<qint64>(0, volumeSize - position);
        if (now > 0)
        {
            const qint64 got = volume->read(data + total, now);
            if (got < 0)
                return total > 0 ? total : -1;
            total += got;
            if (got < now)
                return total;
        }
        remaining -= now;
        if (remaining <= 0 || mCurrent + 1 >= mVolumes.size() || !mVolumes[mCurrent + 1]->seek(0))
            return total;
        ++mCurrent;
    }
}

QByteArray CompositeFile::read(qint64 maxSize)
{
    maxSize = std::min<qint64>(maxSize, std::numeric_limits<int>::max());
    if (maxSize <= 0)
        return QByteArray();
    QByteArray buffer(int(maxSize), '\0');
    const qint64 got = read(buffer.data(), maxSize);
    if (got <= 0)
        return QByteArray();
    buffer.truncate(int(got));
    return buffer;
}

qint64 CompositeFile::write(const char* data, qint64 size)
{
    if (mCurrent < 0 || mCurrent >= mVolumes.size())
        return -1;
    if (mSplitMode == SplitUnsupported)
    {
        reportError(603, QStringLiteral("write error (unsupported split mode)!"));
        return -1;
    }
    if (mSplitMode != SplitBySize)
    {
        reportError(604, QStringLiteral("write error (unknown split mode)!"));
        return -1;
    }
    qint64 remaining = size;
    qint64 total = 0;
    for (;;)
    {
        QFile* volume = mVolumes[mCurrent];
        const qint64 position = volume->pos();
        // A volume that cannot take a byte would never let the write progress.
        if (mMaxVolumeSize <= 0 || (remaining > 0 && position >= mMaxVolumeSize))
            return total > 0 ? total : -1;
        const qint64 now = position + remaining > mMaxVolumeSize ? mMaxVolumeSize - position : remaining;
        const qint64 written = volume->write(data + total, now);
        if (written < 0)
            return total > 0 ? total : -1;
        total += written;
        remaining -= written;
        if (written < now)
            return total;
        if (remaining <= 0)
            return total;
        // Rewriting an earlier stretch carries on into the volume that follows.
        if (mCurrent + 1 < mVolumes.size())
        {
            ++mCurrent;
            if (!mVolumes[mCurrent]->seek(0))
                return total;
            continue;
        }
        auto* next = new QFile(nextVolumeName());
        mVolumes.append(next);
        mCurrent = mVolumes.size() - 1;
        if (!next->open(mVolumes[0]->openMode()))
            return total;
    }
}

int CompositeFile::stat(struct stat* buffer) const
{
    if (mVolumes.isEmpty() || !mVolumes[0])
        return -1;
    return ::fstat(mVolumes[0]->handle(), buffer);
}

bool CompositeFile::renameFirstVolume()
{
    if (mVolumes.size() < 2)
        return true;
    return mVolumes[0]->rename(mVolumes[0]->fileName() + QStringLiteral(".001"));
}

} // namespace Quorvane
