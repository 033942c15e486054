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
    : baseName_(name), splitMode_(splitMode), maxVolumeSize_(maxVolumeSize)
{
    volumes_.append(new QFile(name));
}

CompositeFile::~CompositeFile()
{
    deleteVolumes();
}

void CompositeFile::deleteVolumes()
{
    for (QFile* volume : volumes_)
    {
        volume->close();
        delete volume;
    }
    volumes_.clear();
    current_ = -1;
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
    const int count = volumes_.size();
    if (count == 0)
        return baseName_;
    return baseName_ + QLatin1Char('.') + QString::number(count + 1).rightJustified(3, QLatin1Char('0'));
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
        baseName_.clear();
        reportWarning(602, QStringLiteral("Invalid composite file name (") + name + QLatin1Char(')'));
        return;
    }
    baseName_ = kind == 1 ? name.left(name.size() - 4) : name;
    if (!volumes_.isEmpty())
    {
        reportWarning(601, QStringLiteral("Old volume list will be cleared."));
        deleteVolumes();
    }
    volumes_.append(new QFile(name));
    for (;;)
    {
        const QString next = nextVolumeName();
        if (!QFile::exists(next))
            break;
        volumes_.append(new QFile(next));
        qDebug() << "Detected pkg volume:" << next;
    }
}

bool CompositeFile::open(QIODevice::OpenMode mode)
{
    if (volumes_.isEmpty())
        return false;
    bool ok = true;
    for (QFile* volume : volumes_)
        ok = volume->open(mode) && ok;
    current_ = 0;
    return ok;
}

bool CompositeFile::isOpen() const
{
    if (volumes_.isEmpty())
        return false;
    for (const QFile* volume : volumes_)
        if (!volume->isOpen())
            return false;
    return true;
}

void CompositeFile::close()
{
    for (QFile* volume : volumes_)
        volume->close();
    current_ = -1;
}

qint64 CompositeFile::size() const
{
    qint64 total = 0;
    for (const QFile* volume : volumes_)
        total += volume->size();
    return total;
}

qint64 CompositeFile::pos() const
{
    if (current_ < 0 || current_ >= volumes_.size())
        return -1;
    qint64 before = 0;
    for (int i = 0; i < current_; ++i)
        before += volumes_[i]->size();
    return before + volumes_[current_]->pos();
}

bool CompositeFile::seek(qint64 position)
{
    if (splitMode_ == SplitUnsupported)
    {
        reportError(603, QStringLiteral("seek error (unsupported split mode)!"));
        return false;
    }
    if (splitMode_ != SplitBySize)
    {
        reportError(604, QStringLiteral("seek error (unknown split mode)!"));
        return false;
    }
    if (volumes_.isEmpty())
    {
        current_ = -1;
        return false;
    }
    // A position past the last volume has no volume to land in.
    if (position < 0)
        return false;
    qint64 remaining = position;
    for (int i = 0; i < volumes_.size(); ++i)
    {
        const qint64 volumeSize = volumes_[i]->size();
        if (remaining <= volumeSize)
        {
            current_ = i;
            return volumes_[i]->seek(remaining);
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
    if (current_ < 0 || current_ >= volumes_.size())
        return -1;
    if (splitMode_ == SplitUnsupported)
    {
        reportError(603, QStringLiteral("read error (unsupported split mode)!"));
        return -1;
    }
    if (splitMode_ != SplitBySize)
    {
        reportError(604, QStringLiteral("read error (unknown split mode)!"));
        return -1;
    }
    qint64 remaining = maxSize;
    qint64 total = 0;
    for (;;)
    {
        QFile* volume = volumes_[current_];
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
        if (remaining <= 0 || current_ + 1 >= volumes_.size() || !volumes_[current_ + 1]->seek(0))
            return total;
        ++current_;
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
    if (current_ < 0 || current_ >= volumes_.size())
        return -1;
    if (splitMode_ == SplitUnsupported)
    {
        reportError(603, QStringLiteral("write error (unsupported split mode)!"));
        return -1;
    }
    if (splitMode_ != SplitBySize)
    {
        reportError(604, QStringLiteral("write error (unknown split mode)!"));
        return -1;
    }
    qint64 remaining = size;
    qint64 total = 0;
    for (;;)
    {
        QFile* volume = volumes_[current_];
        const qint64 position = volume->pos();
        // A volume that cannot take a byte would never let the write progress.
        if (maxVolumeSize_ <= 0 || (remaining > 0 && position >= maxVolumeSize_))
            return total > 0 ? total : -1;
        const qint64 now = position + remaining > maxVolumeSize_ ? maxVolumeSize_ - position : remaining;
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
        if (current_ + 1 < volumes_.size())
        {
            ++current_;
            if (!volumes_[current_]->seek(0))
                return total;
            continue;
        }
        auto* next = new QFile(nextVolumeName());
        volumes_.append(next);
        current_ = volumes_.size() - 1;
        if (!next->open(volumes_[0]->openMode()))
            return total;
    }
}

int CompositeFile::stat(struct stat* buffer) const
{
    if (volumes_.isEmpty() || !volumes_[0])
        return -1;
    return ::fstat(volumes_[0]->handle(), buffer);
}

bool CompositeFile::renameFirstVolume()
{
    if (volumes_.size() < 2)
        return true;
    return volumes_[0]->rename(volumes_[0]->fileName() + QStringLiteral(".001"));
}

} // namespace Quorvane
