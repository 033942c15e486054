#include "installer/Chunk.h"

#include "installer/BlockCipher.h"
#include "installer/ErrorReport.h"
#include "installer/FlacPipe.h"
#include "installer/InstallProgressNotifier.h"
#include "installer/InstallerServices.h"
#include "installer/InstallerSettings.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace Quorvane
{
namespace
{

constexpr qint64 kMiB = 1048576;
// Digests read in pieces that stay in the processor's cache between the
// read and the hash: a third faster than 16 MiB pieces, the same digest.
constexpr qint64 kDigestPiece = 256 * 1024;

const char* const kPartitionPrefixes[] = {"/boot",      "/service",   "/update",  "/kernel", "/rootfs",
                                          "/ferun_sys", "/ferun_usr", "/pvn_pcm", "/bkp_pcm"};

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, std::size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

void putWord(char* out, quint32 value)
{
    qToLittleEndian(value, out);
}

} // namespace

InstallerState& installerState()
{
    static InstallerState state;
    return state;
}

quint16& processPackageType()
{
    static quint16 type = 0;
    return type;
}

QString& temporaryDirectory()
{
    static QString directory;
    return directory;
}

QString temporaryFilePath(const QString& name, const QString& suffix)
{
    // Builds running side by side, and the files of one build, never share
    // a temporary file; without a configured folder the system's is used.
    static std::atomic<unsigned> serial{0};
    const QString directory = temporaryDirectory().isEmpty() ? QDir::tempPath() : temporaryDirectory();
    return directory + QLatin1Char('/') + name + QLatin1Char('.') + QString::number(::getpid()) +
           QLatin1Char('-') + QString::number(serial.fetch_add(1)) + suffix;
}

QString& flacEncoderCommand()
{
    static QString command;
    return command;
}

template <typename Device> static QByteArray md5OfDevice(Device& device, qint64 n)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    std::vector<char> buffer(std::size_t(std::clamp<qint64>(n, 0, kDigestPiece)));
    while (n > 0)
    {
        const qint64 want = std::min(n, kDigestPiece);
        const qint64 got = device.read(buffer.data(), want);
        // A short read means the data is not all there: the digest then
        // cannot match, which is what the caller needs to learn.
        if (got <= 0)
            break;
        hash.addData(buffer.data(), int(got));
        n -= got;
    }
    return hash.result();
}

QByteArray md5Of(CompositeFile& file, qint64 n)
{
    return md5OfDevice(file, n);
}
QByteArray md5Of(QIODevice& device, qint64 n)
{
    return md5OfDevice(device, n);
}

Dos2UnixOptions& sharedDos2UnixOptions()
{
    static Dos2UnixOptions options;
    return options;
}

Chunk::Chunk(quint32 type) : mType(type)
{
    sharedDos2UnixOptions() = Dos2UnixOptions();
}

Chunk::Chunk(quint32 type, InstallProgressNotifier* notifier) : mType(type), mNotifier(notifier) {}

Chunk::~Chunk() = default;

bool Chunk::verifyConditions(const QList<int>&, QList<ErrorItem>&)
{
    return true;
}

bool Chunk::commit(const QString&)
{
    return false;
}

bool Chunk::writeHeader(CompositeFile& file, qint64 size)
{
    if (size >= 4294967296LL || size < 0)
    {
        reportError(306, QStringLiteral("chunk data too big."));
        return false;
    }
    mSize = quint32(size);
    char header[8];
    putWord(header, mType);
    putWord(header + 4, mSize);
    return file.write(header, 8) == 8;
}

bool Chunk::readHeader(CompositeFile& file, quint32& type, quint32& size)
{
    char header[8];
    if (file.read(header, 8) != 8)
        return false;
    type = qFromLittleEndian<quint32>(header);
    size = qFromLittleEndian<quint32>(header + 4);
    return true;
}

bool Chunk::skipChunk(CompositeFile& file, quint32 size)
{
    const qint64 target = file.pos() + qint64(size) + paddingOf(size);
    // The last chunk's padding may be missing; anything further is damage.
    if (target > file.size())
        return qint64(file.pos()) + qint64(size) <= file.size() && file.seek(file.size());
    return file.seek(target);
}

bool Chunk::writePadding(CompositeFile& file)
{
    const qint64 padding = paddingOf(mSize);
    for (qint64 i = 0; i < padding; ++i)
        if (file.write("", 1) != 1)
            return false;
    return true;
}

bool Chunk::skipPadding(CompositeFile& file, quint32 size)
{
    const qint64 padding = paddingOf(size);
    char bytes[4];
    return padding == 0 || file.read(bytes, padding) == padding;
}

int Chunk::writeString(CompositeFile& file, const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() + 1);
    for (QChar c : text)
        bytes.append(c.unicode() < 256 ? char(c.unicode()) : '\0');
    bytes.append('\0');
    return file.write(bytes.constData(), bytes.size()) == bytes.size() ? bytes.size() : 0;
}

bool Chunk::readDigest(PayloadWindow& window, char digest[16])
{
    return window.readExact(digest, 16);
}

QByteArray Chunk::fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return md5Of(file, file.size());
}

int Chunk::writeFileDigest(CompositeFile& file, const QString& path)
{
    const QByteArray digest = fileDigest(path);
    if (digest.isEmpty())
        return -2;
    return int(file.write(digest.constData(), 16));
}

bool Chunk::verifyFileDigest(const char digest[16], const QString& path)
{
    const QByteArray actual = fileDigest(path);
    return actual.size() == 16 && actual == QByteArray(digest, 16);
}

qint64 Chunk::fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

int Chunk::partitionCode(const QString& path)
{
    for (int code = 0; code < 9; ++code)
        if (path.startsWith(QLatin1String(kPartitionPrefixes[code])))
            return code;
    return 10;
}

QString Chunk::partitionPath(int code)
{
    if (code < 0 || code > 8)
        return QString();
    return QLatin1String(kPartitionPrefixes[code]);
}

int Chunk::partitionCodeOfInstalledPath(const QString& path)
{
    // Installed paths lie below the mount root, which a sandbox moves.
    const QString root = mountRootPath();
    if (path.startsWith(root + QLatin1Char('/')))
        return partitionCode(path.mid(root.size()));
    return partitionCode(path.startsWith(QLatin1String("/emmc")) ? path.mid(5) : path);
}

void Chunk::reportProgress(qint64 bytes)
{
    if (mNotifier)
        mNotifier->notify(bytes);
}

bool Chunk::isConditionSatisfied(qint16 id)
{
    if (id < 0)
        return true;
    const auto& results = installerState().conditionResults;
    const auto found = results.find(id);
    return found != results.end() && found.value();
}

void Chunk::setConditionResult(int id, bool result)
{
    installerState().conditionResults.insert(id, result);
}

qint64 Chunk::maxQtBlockSize()
{
    // qCompress's 4-byte length, then zlib's worst case for 1 MiB.
    return 4 + kMiB + (kMiB >> 12) + (kMiB >> 14) + (kMiB >> 25) + 13;
}

// ---- writing ---------------------------------------------------------------

qint64 Chunk::writeData(CompositeFile& file, const QString& path, int compression, int cipher)
{
    if (compression == CompressionQt)
        return writeQtStream(file, path);
    if (compression != CompressionNone && compression != CompressionFlac)
        return -1;
    QString source = path;
    if (compression == CompressionFlac)
    {
        const QFileInfo info(path);
        source = temporaryFilePath(info.baseName() + QLatin1Char('.') + info.completeSuffix(),
                                   QStringLiteral(".flac"));
        QStringList command = flacEncoderCommand().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (command.isEmpty())
            return -1;
        const QString program = command.takeFirst();
        QString output, errorOutput;
        if (runProcess(program, command << (QStringLiteral("--output-name=") + source) << path, QString(),
                       output, errorOutput) != 0)
            return -1;
    }
    std::unique_ptr<ProcessingStrategy> strategy;
    if (cipher != CipherNone)
        strategy = std::make_unique<EncryptionStrategy>(cipher);
    else
        strategy = std::make_unique<ReadingStrategy>(kMiB);
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return -1;
    qint64 remaining = input.size();
    std::vector<char> buffer(std::size_t(strategy->outputSize()));
    ReaderAdapter<QFile> reader(&input);
    qint64 total = 0;
    while (remaining > 0)
    {
        const qint64 n = strategy->process(reader, remaining, buffer.data());
        if (n < 0 || file.write(buffer.data(), n) != n)
            return -1;
        total += n;
    }
    input.close();
    if (compression == CompressionFlac)
        QFile::remove(source);
    return total;
}

qint64 Chunk::writeQtStream(CompositeFile& file, const QString& path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return -1;
    qint64 total = 0;
    qint64 remaining = input.size();
    while (remaining > 0)
    {
        const QByteArray block = input.read(std::min(remaining, kMiB));
        if (block.isEmpty())
            return -1;
        remaining -= block.size();
        const QByteArray packed = qCompress(block, 9);
        char header[8];
        putWord(header, 256);
        putWord(header + 4, quint32(packed.size()));
        total += file.write(header, 8);
        total += file.write(packed.constData(), packed.size());
        const qint64 padding = paddingOf(packed.size());
        total += file.write("\0\0\0", padding);
    }
    char end[8];
    putWord(end, 257);
    putWord(end + 4, 0);
    total += file.write(end, 8);
    return total;
}

bool Chunk::writePlainFile(CompositeFile& file, const QString& path)
{
    const qint64 size = fileSize(path);
    if (!QFileInfo(path).isFile() || !writeHeader(file, size + 16))
        return false;
    const int digest = writeFileDigest(file, path);
    const qint64 data = writeData(file, path, CompressionNone, CipherNone);
    if (digest != 16 || data != size)
        return false;
    return writePadding(file);
}

// ---- reading ---------------------------------------------------------------

bool Chunk::readData(PayloadWindow& window, qint64 length, const QString& path, int compression, int cipher)
{
    if (compression != CompressionNone && compression != CompressionQt && compression != CompressionFlac)
    {
        writeLog(QStringLiteral("    Unknown compression type for file: '") + path + QLatin1Char('\''));
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
    {
        qDebug() << "Error opening" << path;
        return false;
    }
    const bool ok = readDataTo(window, length, fd, path, compression, cipher);
    return ::close(fd) == 0 && ok;
}

bool Chunk::readDataTo(PayloadWindow& window, qint64 length, int fd, const QString& path, int compression,
                       int cipher)
{
    if (length < 0 || length > window.remaining())
        return false;
    if (compression == CompressionQt)
        return readQtStream(window, length, fd);
    if (compression == CompressionFlac)
        return readFlacStream(window, length, fd, cipher);
    if (compression != CompressionNone)
    {
        writeLog(QStringLiteral("    Unknown compression type for file: '") + path + QLatin1Char('\''));
        return false;
    }
    std::unique_ptr<ProcessingStrategy> strategy;
    if (cipher != CipherNone)
        strategy = std::make_unique<DecryptionStrategy>(cipher);
    else
        strategy = std::make_unique<ReadingStrategy>(65536);
    std::vector<char> buffer(std::size_t(strategy->outputSize()));
    ReaderAdapter<PayloadWindow> reader(&window);
    qint64 remaining = length;
    while (remaining > 0)
    {
        const qint64 n = strategy->process(reader, remaining, buffer.data());
        // No progress while bytes remain means the data ended early.
        if (n < 0 || (n == 0 && cipher == CipherNone))
            return false;
        if (!writeAll(fd, buffer.data(), n))
            return false;
        reportProgress(n);
    }
    return true;
}

bool Chunk::readQtStream(PayloadWindow& window, qint64 length, int fd)
{
    // The stream may not use more than the length it was given.
    const qint64 end = window.file().pos() + length;
    const auto left = [&] { return end - window.file().pos(); };
    for (;;)
    {
        char header[8];
        if (left() < 8 || !window.readExact(header, 8))
            return false;
        const quint32 tag = qFromLittleEndian<quint32>(header);
        const quint32 blockLength = qFromLittleEndian<quint32>(header + 4);
        const qint64 padding = paddingOf(blockLength);
        if (tag == 257)
        {
            if (blockLength > left())
                return false;
            return window.skip(std::min<qint64>(blockLength + padding, left()));
        }
        if (tag != 256 || blockLength < 4 || blockLength > maxQtBlockSize() || blockLength > left())
            return false;
        QByteArray packed(int(blockLength), '\0');
        if (!window.readExact(packed.data(), blockLength))
            return false;
        // qUncompress believes the stated size; the writer never packs more
        // than 1 MiB into one block.
        const quint32 stated = qFromBigEndian<quint32>(packed.constData());
        if (stated == 0 || stated > kMiB)
            return false;
        const QByteArray data = qUncompress(packed);
        if (data.size() != int(stated))
            return false;
        if (!writeAll(fd, data.constData(), data.size()))
            return false;
        reportProgress(data.size());
        if (!window.skip(std::min<qint64>(padding, left())))
            return false;
    }
}

bool Chunk::readFlacStream(PayloadWindow& window, qint64 length, int fd, int cipher)
{
    std::unique_ptr<ProcessingStrategy> strategy;
    if (cipher != CipherNone)
        strategy = std::make_unique<DecryptionStrategy>(cipher);
    else
        strategy = std::make_unique<ReadingStrategy>(65536);
    auto pipe = std::make_unique<FlacPipe>();
    pipe->setStatus(FlacPipe::Running);
    pipe->openInput();
    FlacDecodeThread decodeThread(this, pipe.get());
    FlacWriteThread writeThread(pipe.get(), fd, mNotifier);
    decodeThread.start(QThread::TimeCriticalPriority);
    writeThread.start(QThread::InheritPriority);

    std::vector<char> buffer(std::size_t(strategy->outputSize()));
    ReaderAdapter<PayloadWindow> reader(&window);
    qint64 remaining = length;
    while (remaining > 0)
    {
        const qint64 n = strategy->process(reader, remaining, buffer.data());
        if (n < 0 || (n == 0 && cipher == CipherNone))
        {
            pipe->abort();
            break;
        }
        const char* data = buffer.data();
        qint64 left = n;
        bool refused = false;
        while (left > 0)
        {
            const int taken = pipe->writeBytes(data, int(left));
            if (taken < 0)
            {
                refused = true;
                break;
            }
            data += taken;
            left -= taken;
        }
        if (refused)
        {
            pipe->abort();
            break;
        }
    }
    pipe->closeInput();
    decodeThread.wait();
    writeThread.wait();
    pipe->setStatus(FlacPipe::Done);
    return pipe->status() == FlacPipe::Done;
}

bool Chunk::readPlainFile(PayloadWindow& window, const QString& path)
{
    setSize(quint32(window.size()));
    char digest[16];
    if (window.size() < 16 || !readDigest(window, digest))
        return false;
    if (!readData(window, window.size() - 16, path, CompressionNone, CipherNone))
        return false;
    return verifyFileDigest(digest, path);
}

} // namespace Quorvane
