#pragma once

#include "installer/CompositeFile.h"
#include "installer/Dos2Unix.h"
#include "installer/PayloadWindow.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace Quorvane
{

class InstallProgressNotifier;

// What a pass hands to a chunk it extracts.
struct ExtractInfo
{
    QString path;
    qint64 payloadSize = 0;
    // 0 installation time, 1 package creation time, 2 the item's own time.
    unsigned dateTimeMode = 0;
};

struct ErrorItem
{
    int code;
    QString text;
};

enum Compression
{
    CompressionNone = 0,
    CompressionQt = 1,
    CompressionFlac = 2
};
enum Cipher
{
    CipherNone = 0,
    CipherBlowfish = 1,
    CipherDes = 2
};

// Tables the preparation passes fill, indexed by partition code 0 to 8.
struct InstallerState
{
    qint64 bytesToProcess = 0;
    std::array<qint64, 9> requiredSpace{};
    std::array<std::uint8_t, 9> writeRequest{};
    QMap<int, bool> conditionResults;
};
InstallerState& installerState();

// Package type of the last header read or built: 1 service, 2 user,
// 3 maintenance, 255 unknown, 0 none yet.
quint16& processPackageType();

// Package-building settings (empty unless set).
QString& temporaryDirectory();
// A temporary file of its own for name, ending in suffix.
QString temporaryFilePath(const QString& name, const QString& suffix);
QString& flacEncoderCommand();

// Options the file and script chunks hand to the line-end conversion.
Dos2UnixOptions& sharedDos2UnixOptions();

// MD5 of the next n bytes of a package file or device, in 16 MiB pieces.
QByteArray md5Of(CompositeFile& file, qint64 n);
QByteArray md5Of(QIODevice& device, qint64 n);

class Chunk
{
  public:
    enum Type : quint32
    {
        XML = 0,
        HEADER = 1,
        UPDATE_KERNEL = 2,
        UPDATE_ROOTFS = 3,
        UPDATE_APP = 4,
        UPDATE_CONFIG = 5,
        SERVICE_KERNEL = 6,
        SERVICE_ROOTFS = 7,
        SERVICE_APP = 8,
        SERVICE_CONFIG = 9,
        LAUNCHER_APP = 10,
        LAUNCHER_CONFIG = 11,
        BOOT_MLO = 12,
        BOOT_UBOOT = 13,
        USER_KERNEL = 14,
        SCRIPT = 15,
        DIR = 16,
        FILE = 17,
        LINK = 18,
        TAR = 19,
        TypeCount = 20,
    };

    explicit Chunk(quint32 type);
    Chunk(quint32 type, InstallProgressNotifier* notifier);
    virtual ~Chunk() = 0;
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    virtual bool save(CompositeFile& file) = 0;
    virtual bool verifyItems(QList<ErrorItem>& errors) = 0;
    virtual int itemCount() const { return 0; }
    virtual bool verifyConditions(const QList<int>& scriptConditionIds, QList<ErrorItem>& errors);
    virtual bool extract(CompositeFile& file, ExtractInfo& info) = 0;
    virtual bool commit(const QString& directory);

    quint32 type() const { return mType; }
    quint32 size() const { return mSize; }
    void setSize(quint32 size) { mSize = size; }
    InstallProgressNotifier* notifier() const { return mNotifier; }

    // Framing.
    bool writeHeader(CompositeFile& file, qint64 size);
    static bool readHeader(CompositeFile& file, quint32& type, quint32& size);
    static bool skipChunk(CompositeFile& file, quint32 size);
    bool writePadding(CompositeFile& file);
    static bool skipPadding(CompositeFile& file, quint32 size);
    static qint64 paddingOf(qint64 size) { return (4 - size % 4) % 4; }

    // Fields.
    static int writeString(CompositeFile& file, const QString& text);
    static bool readDigest(PayloadWindow& window, char digest[16]);
    static int writeFileDigest(CompositeFile& file, const QString& path);
    static bool verifyFileDigest(const char digest[16], const QString& path);
    static QByteArray fileDigest(const QString& path);
    static qint64 fileSize(const QString& path);

    // Destination partitions.
    static int partitionCode(const QString& path);
    static QString partitionPath(int code);
    static int partitionCodeOfInstalledPath(const QString& path);

    // Payload data streams.
    qint64 writeData(CompositeFile& file, const QString& path, int compression, int cipher);
    bool readData(PayloadWindow& window, qint64 length, const QString& path, int compression, int cipher);
    // Reads into an already open destination descriptor (the installer's
    // own safe file creation opens it).
    bool readDataTo(PayloadWindow& window, qint64 length, int fd, const QString& path, int compression,
                    int cipher);
    bool writePlainFile(CompositeFile& file, const QString& path);
    bool readPlainFile(PayloadWindow& window, const QString& path);

    void reportProgress(qint64 bytes);

    // Conditions.
    static bool isConditionSatisfied(qint16 id);
    static void setConditionResult(int id, bool result);

    // The largest "qt" data block the writer can produce.
    static qint64 maxQtBlockSize();

  private:
    qint64 writeQtStream(CompositeFile& file, const QString& path);
    bool readQtStream(PayloadWindow& window, qint64 length, int fd);
    bool readFlacStream(PayloadWindow& window, qint64 length, int fd, int cipher);

    quint32 mType;
    quint32 mSize = 0;
    InstallProgressNotifier* mNotifier = nullptr;
};

} // namespace Quorvane
