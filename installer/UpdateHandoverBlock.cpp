#include "installer/UpdateHandoverBlock.h"

#include "installer/InstallerSettings.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvane
{

UpdateHandoverBlock::~UpdateHandoverBlock()
{
    unmap();
}

bool UpdateHandoverBlock::map()
{
    unmap();
    const QString path = platformPath(installerSettings().handoverDevice);
    mDevice = ::open(QFile::encodeName(path).constData(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (mDevice < 0)
    {
        mDevice = 0;
        return false;
    }
    // A file standing in for the block must hold all of it, or touching the
    // mapping past its end would kill the process.
    struct stat info
    {
    };
    if (::fstat(mDevice, &info) != 0 ||
        (S_ISREG(info.st_mode) && info.st_size < off_t(installerSettings().handoverOffset + BlockSize)))
        return false;
    void* address = ::mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, mDevice,
                           static_cast<off_t>(installerSettings().handoverOffset));
    if (address == MAP_FAILED)
        return false;
    mBlock = static_cast<unsigned char*>(address);
    mCursor = mBlock;
    return true;
}

void UpdateHandoverBlock::unmap()
{
    if (mBlock)
        ::munmap(mBlock, BlockSize);
    if (mDevice > 0)
        ::close(mDevice);
    mDevice = 0;
    mBlock = nullptr;
    mCursor = nullptr;
}

std::size_t UpdateHandoverBlock::remaining() const
{
    return mBlock ? BlockSize - std::size_t(mCursor - mBlock) : 0;
}

void UpdateHandoverBlock::startAtWords()
{
    if (mBlock)
        mCursor = mBlock + 16;
}

std::uint32_t UpdateHandoverBlock::readWord()
{
    unsigned char bytes[4] = {};
    readBytes(bytes, 4);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void UpdateHandoverBlock::writeWord(std::uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    writeBytes(bytes, 4);
}

void UpdateHandoverBlock::readBytes(void* data, std::size_t size)
{
    const std::size_t n = std::min(size, remaining());
    if (n)
        std::memcpy(data, mCursor, n);
    mCursor += n;
}

void UpdateHandoverBlock::writeBytes(const void* data, std::size_t size)
{
    const std::size_t n = std::min(size, remaining());
    if (n)
        std::memcpy(mCursor, data, n);
    mCursor += n;
}

QString UpdateHandoverBlock::readString()
{
    // The block comes from outside: never read past the text limit or the block.
    const std::size_t limit = std::min(MaxTextSize, remaining());
    std::size_t length = 0;
    while (length < limit && mCursor[length] != 0)
        ++length;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(mCursor), int(length));
    mCursor += std::min(length + 1, remaining());
    return text;
}

void UpdateHandoverBlock::writeString(const QString& text)
{
    // At most MaxTextSize bytes including the terminating zero.
    const QByteArray bytes = text.toLatin1().left(int(MaxTextSize - 1));
    writeBytes(bytes.constData(), std::size_t(bytes.size()));
    const unsigned char zero = 0;
    writeBytes(&zero, 1);
}

void UpdateHandoverBlock::writeTag(const char* tag)
{
    unsigned char bytes[16] = {};
    std::memcpy(bytes, tag, std::min<std::size_t>(16, std::strlen(tag)));
    writeBytes(bytes, 16);
}

void UpdateHandoverBlock::clearTag()
{
    if (mBlock)
        std::memset(mBlock, 0, 16);
}

bool UpdateHandoverBlock::readParameters(QString& path, QString& log, int& flags)
{
    if (!map())
        return false;
    mCursor = mBlock + 20;
    flags = int(readWord());
    path = readString();
    log = readString();
    clearTag();
    unmap();
    return true;
}

bool UpdateHandoverBlock::readShortParameters(QString& path, QString& log)
{
    if (!map())
        return false;
    startAtWords();
    path = readString();
    log = readString();
    clearTag();
    unmap();
    return true;
}

bool UpdateHandoverBlock::writeParameters(const QString& path, const QString& log, int word16, int flags)
{
    if (!map())
        return false;
    writeTag("UPDATE_2ND_PHASE");
    writeWord(std::uint32_t(word16));
    writeWord(std::uint32_t(flags));
    writeString(path);
    writeString(log);
    unmap();
    return true;
}

bool UpdateHandoverBlock::writeShortParameters(const QString& path, const QString& log)
{
    if (!map())
        return false;
    writeTag("UPDATE_2ND_PHASE");
    writeString(path);
    writeString(log);
    unmap();
    return true;
}

bool UpdateHandoverBlock::writeSuccessTag()
{
    if (!map())
        return false;
    writeTag("UPDATE_SUCCESS");
    unmap();
    return true;
}

ParametersReaderDefault& ParametersReaderDefault::instance()
{
    static ParametersReaderDefault reader;
    return reader;
}

bool ParametersReaderDefault::read(QString& packagePath, QString& logFileName, int& installFlags)
{
    UpdateHandoverBlock block;
    return block.readParameters(packagePath, logFileName, installFlags);
}

} // namespace Quorvane
