#include "installer/TarX.h"

#include "installer/InstallProgressNotifier.h"

#include <QCryptographicHash>

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Quorvane
{
namespace
{

constexpr qint64 kBufferSize = 1048576;

// Takes the digests of the entries' data beside the extraction: on a second
// thread when the machine has more than one processor, so that hashing and
// writing overlap, otherwise in line. Entries are handled strictly in order;
// the data is copied into a few fixed buffers, so memory stays bounded and a
// slow hash holds the extraction back rather than queueing data without end.
class DigestPipe
{
  public:
    DigestPipe()
    {
        if (std::thread::hardware_concurrency() > 1)
        {
            try
            {
                for (auto& slot : mSlots)
                    slot.resize(kSlotSize);
                for (int i = 0; i < kSlots; ++i)
                    mFree.push_back(i);
                mWorker = std::thread([this] { Work(); });
            }
            catch (const std::exception&)
            {
                mFree.clear();
            }
        }
    }
    ~DigestPipe() { Stop(); }
    DigestPipe(const DigestPipe&) = delete;
    DigestPipe& operator=(const DigestPipe&) = delete;

    // A new entry: its name's earlier digest goes.
    void Begin(const QString& key) { Push({Job::Begin, key, -1, 0}); }
    // Data of the current entry; null data stands for zeros.
    void Add(const char* data, qint64 length)
    {
        if (!mWorker.joinable())
        {
            Apply({Job::Add, {}, -1, length}, data);
            return;
        }
        while (length > 0)
        {
            const qint64 piece = std::min<qint64>(length, kSlotSize);
            int slot = -1;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mFreed.wait(lock, [this] { return !mFree.empty(); });
                slot = mFree.back();
                mFree.pop_back();
            }
            if (data != nullptr)
                std::memcpy(mSlots[std::size_t(slot)].data(), data, std::size_t(piece));
            Push({data != nullptr ? Job::Add : Job::Zeros, {}, slot, piece});
            if (data != nullptr)
                data += piece;
            length -= piece;
        }
    }
    // The entry's digest is kept only when its data went to the disk whole.
    void End(bool keep) { Push({keep ? Job::Keep : Job::Drop, {}, -1, 0}); }
    // Waits for the hashing to end and hands over the digests.
    QHash<QString, QByteArray> Finish()
    {
        Stop();
        return std::move(mResults);
    }

  private:
    struct Job
    {
        enum Kind
        {
            Begin,
            Add,
            Zeros,
            Keep,
            Drop,
            Stop
        } kind;
        QString key;
        int slot;
        qint64 length;
    };
    static constexpr int kSlots = 4;
    static constexpr qint64 kSlotSize = 1048576;

    void Push(Job job)
    {
        if (!mWorker.joinable())
        {
            Apply(job, nullptr);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mJobs.push_back(std::move(job));
        }
        mQueued.notify_one();
    }
    void Stop()
    {
        if (!mWorker.joinable())
            return;
        Push({Job::Stop, {}, -1, 0});
        mWorker.join();
    }
    void Work()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mQueued.wait(lock, [this] { return !mJobs.empty(); });
                job = std::move(mJobs.front());
                mJobs.pop_front();
            }
            if (job.kind == Job::Stop)
                return;
            Apply(job, job.kind == Job::Add ? mSlots[std::size_t(job.slot)].data() : nullptr);
            if (job.slot >= 0)
            {
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    mFree.push_back(job.slot);
                }
                mFreed.notify_one();
            }
        }
    }
    void Apply(const Job& job, const char* data)
    {
        static const char zeros[65536] = {};
        switch (job.kind)
        {
        case Job::Begin:
            mResults.remove(job.key);
            mKey = job.key;
            mHash.reset();
            break;
        case Job::Add:
        case Job::Zeros:
            if (data != nullptr)
            {
                mHash.addData(data, int(job.length));
                break;
            }
            for (qint64 left = job.length; left > 0; left -= qint64(sizeof zeros))
                mHash.addData(zeros, int(std::min<qint64>(left, qint64(sizeof zeros))));
            break;
        case Job::Keep:
            mResults.insert(mKey, mHash.result().toHex());
            break;
        case Job::Drop:
        case Job::Stop:
            break;
        }
    }

    std::array<std::vector<char>, kSlots> mSlots;
    std::vector<int> mFree;
    std::deque<Job> mJobs;
    std::mutex mMutex;
    std::condition_variable mQueued;
    std::condition_variable mFreed;
    std::thread mWorker;
    // Only the worker (or the caller, without one) touches these until Finish.
    QCryptographicHash mHash{QCryptographicHash::Md5};
    QString mKey;
    QHash<QString, QByteArray> mResults;
};

QString errorText(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QString();
}

// What archive_read_extract2 does, with the data also fed to the digest.
int extractEntry(archive* reader, archive_entry* entry, archive* writer, DigestPipe& pipe)
{
    const char* path = archive_entry_pathname(entry);
    pipe.Begin(TarX::digestKey(QFile::decodeName(path ? path : "")));
    const bool hashed = archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
    qint64 hashedTo = 0;
    bool whole = hashed;

    // As archive_read_extract2: header, the data blocks, finish; warnings
    // are the worst a write reports, and the first message is kept.
    int r = archive_write_header(writer, entry);
    if (r < ARCHIVE_WARN)
        r = ARCHIVE_WARN;
    QString message;
    int error = 0;
    if (r != ARCHIVE_OK)
    {
        message = errorText(writer);
        error = archive_errno(writer);
    }
    else if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) > 0)
    {
        for (;;)
        {
            const void* block = nullptr;
            std::size_t length = 0;
            la_int64_t offset = 0;
            const int d = archive_read_data_block(reader, &block, &length, &offset);
            if (d == ARCHIVE_EOF)
                break;
            if (d != ARCHIVE_OK)
            {
                r = d;
                message = errorText(reader);
                error = archive_errno(reader);
                break;
            }
            // Holes of sparse files read as zeros.
            if (whole && offset >= hashedTo)
            {
                pipe.Add(nullptr, offset - hashedTo);
                pipe.Add(static_cast<const char*>(block), qint64(length));
                hashedTo = offset + qint64(length);
            }
            else
            {
                whole = false;
            }
            int w = int(archive_write_data_block(writer, block, length, offset));
            if (w < ARCHIVE_WARN)
                w = ARCHIVE_WARN;
            if (w < ARCHIVE_OK)
            {
                r = w;
                message = errorText(writer);
                error = archive_errno(writer);
                break;
            }
        }
    }
    int finish = archive_write_finish_entry(writer);
    if (finish < ARCHIVE_WARN)
        finish = ARCHIVE_WARN;
    if (finish != ARCHIVE_OK && r == ARCHIVE_OK)
    {
        message = errorText(writer);
        error = archive_errno(writer);
    }
    if (finish < r)
        r = finish;
    if (r != ARCHIVE_OK)
    {
        pipe.End(false);
        archive_set_error(reader, error, "%s", message.toLocal8Bit().constData());
        return r;
    }
    if (whole)
        pipe.Add(nullptr, archive_entry_size(entry) - hashedTo);
    pipe.End(whole);
    return r;
}

} // namespace

TarX::TarX(CompositeFile* file, qint64 offset, quint32 size, InstallProgressNotifier* notifier)
    : mFile(file), mOffset(offset), mSize(size), mLastByte(offset + qint64(size) - 1), mNotifier(notifier),
      mBuffer(std::size_t(kBufferSize))
{
    if (size == 0)
    {
        mErrors.append(QStringLiteral("Archive size must be > 0"));
        mConstructorError = true;
    }
    else if (!mFile->seek(offset + qint64(size) - 1) || mFile->pos() != offset + qint64(size) - 1 ||
             offset + qint64(size) > mFile->size())
    {
        mErrors.append(QStringLiteral("Archive (offset + size) exceeds QXR pkg size"));
        mConstructorError = true;
    }
}

int TarX::takeErrors(QStringList& out)
{
    out = mErrors;
    mErrors.clear();
    return out.size();
}

int TarX::extract(const QString& directory, const QStringList& patterns, int directoryFd)
{
    if (mConstructorError)
    {
        mErrors.append(QStringLiteral("Object constructor detected error(s)"));
        return -1;
    }
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int result = -1;
    archive* writer = nullptr;
    archive* match = nullptr;
    if (!mFile->seek(mOffset))
    {
        mErrors.append(QStringLiteral("Cannot seek @ tar offset ") + QString::number(mOffset));
    }
    else if ((directoryFd >= 0 ? ::fchdir(directoryFd) : ::chdir(QFile::encodeName(directory).constData())) !=
             0)
    {
        mErrors.append(QStringLiteral("Cannot change directory to <") + directory + QLatin1Char('>'));
    }
    else if (!(writer = archive_write_disk_new()))
    {
        mErrors.append(QStringLiteral("Cannot allocate <struct archive_write_disk_new>"));
    }
    else
    {
        archive_write_disk_set_standard_lookup(writer);
        match = archive_match_new();
        for (const QString& pattern : patterns)
            archive_match_include_pattern(match, pattern.toLatin1().constData());
        // Entries never leave the directory: no "..", no absolute names, no
        // writing through a link that an earlier entry made.
        archive_write_disk_set_options(
            writer, ARCHIVE_EXTRACT_OWNER | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                        ARCHIVE_EXTRACT_ACL | ARCHIVE_EXTRACT_FFLAGS | ARCHIVE_EXTRACT_XATTR |
                        ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                        ARCHIVE_EXTRACT_MAC_METADATA | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
        result = readLoop(writer, match);
    }
    if (previous >= 0)
    {
        if (::fchdir(previous) != 0)
            mErrors.append(QStringLiteral("Cannot return to the previous directory"));
        ::close(previous);
    }
    mFile->seek(mOffset + qint64(mSize));
    if (writer)
        archive_write_free(writer);
    if (match)
        archive_match_free(match);
    return result;
}

int TarX::readLoop(archive* writer, archive* match)
{
    archive* reader = archive_read_new();
    if (!reader)
    {
        mErrors.append(QStringLiteral("Cannot allocate <struct archive_read>"));
        return -1;
    }
    archive_read_support_filter_all(reader);
    archive_read_support_format_all(reader);
    archive_read_set_callback_data(reader, this);
    archive_read_set_open_callback(reader, openCallback);
    archive_read_set_read_callback(reader, readCallback);
    archive_read_set_skip_callback(reader, skipCallback);
    archive_read_set_close_callback(reader, closeCallback);
    // The package itself must never be overwritten by an entry.
    struct stat info
    {
    };
    if (mFile->stat(&info) == 0 && S_ISREG(info.st_mode))
        archive_write_disk_set_skip_file(writer, info.st_dev, info.st_ino);
    if (archive_read_open1(reader) < 0)
    {
        mErrors.append(QStringLiteral("Open() error: ") + errorText(reader));
        archive_read_free(reader);
        return -1;
    }
    bool failed = false;
    std::unique_ptr<DigestPipe> pipe;
    if (mCollectDigests)
        pipe = std::make_unique<DigestPipe>();
    for (;;)
    {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r == ARCHIVE_RETRY)
            continue;
        if (r < ARCHIVE_OK)
        {
            mErrors.append(QStringLiteral("archive_read_next_header() error: ") + errorText(reader));
            if (r == ARCHIVE_FATAL)
            {
                failed = true;
                break;
            }
        }
        if (archive_match_excluded(match, entry))
            continue;
        const int w =
            pipe ? extractEntry(reader, entry, writer, *pipe) : archive_read_extract2(reader, entry, writer);
        if (w < ARCHIVE_OK)
            mErrors.append(QStringLiteral("archive_read_extract2() error: ") + errorText(reader));
        if (w == ARCHIVE_FATAL)
        {
            failed = true;
            break;
        }
        if (mNotifier)
            mNotifier->notify(archive_entry_size(entry));
    }
    if (pipe)
        mDigests = pipe->Finish();
    int result = failed ? -1 : 0;
    if (archive_read_close(reader) != ARCHIVE_OK)
    {
        mErrors.append(QStringLiteral("archive_read_close() error: ") + errorText(reader));
        result = -1;
    }
    archive_read_free(reader);
    return result;
}

QString TarX::digestKey(QString name)
{
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    return name;
}

int TarX::openCallback(archive* reader, void* data)
{
    auto* self = static_cast<TarX*>(data);
    archive_clear_error(reader);
    struct stat info
    {
    };
    if (self->mFile->stat(&info) != 0)
    {
        archive_set_error(reader, errno, "Can't stat compositeFile %s: %s",
                          QFile::encodeName(self->mFile->fileName()).constData(), std::strerror(errno));
        return ARCHIVE_FATAL;
    }
    self->mSeekable = S_ISREG(info.st_mode);
    return ARCHIVE_OK;
}

la_ssize_t TarX::readCallback(archive* reader, void* data, const void** buffer)
{
    auto* self = static_cast<TarX*>(data);
    *buffer = self->mBuffer.data();
    const qint64 want = std::min(self->mLastByte - self->mFile->pos() + 1, kBufferSize);
    if (want <= 0)
        return 0;
    const qint64 got = self->mFile->read(self->mBuffer.data(), want);
    if (got < 0)
    {
        archive_set_error(reader, EIO, "Error reading composite file %s",
                          QFile::encodeName(self->mFile->fileName()).constData());
        return -1;
    }
    return la_ssize_t(got);
}

la_int64_t TarX::skipCallback(archive* reader, void* data, la_int64_t request)
{
    auto* self = static_cast<TarX*>(data);
    if (!self->mSeekable || request < kBufferSize)
        return 0;
    const qint64 position = self->mFile->pos();
    // Never past the window: what lies behind it belongs to other chunks.
    const qint64 distance = std::min({qint64(request), qint64(0x7FFFFFFF), self->mLastByte + 1 - position});
    if (distance <= 0)
        return 0;
    if (!self->mFile->seek(position + distance))
    {
        archive_set_error(reader, EIO, "Error seeking");
        return -1;
    }
    return distance;
}

int TarX::closeCallback(archive*, void*)
{
    return ARCHIVE_OK;
}

} // namespace Quorvane
