#pragma once

#include "installer/AttributeRecord.h"
#include "installer/Chunk.h"

namespace Quorvane
{

// Directory trees from tar archives inside the package. Each archive holds
// a listing ("<base>_tart") and a checksum list ("<base>_md5") that drive
// counting, space checks and verification.
class TarChunk : public Chunk
{
  public:
    TarChunk();
    explicit TarChunk(InstallProgressNotifier* notifier);

    bool save(CompositeFile& file) override;
    bool verifyItems(QList<ErrorItem>& errors) override;
    int itemCount() const override { return mRecords.size(); }
    bool verifyConditions(const QList<int>& scriptConditionIds, QList<ErrorItem>& errors) override;
    bool extract(CompositeFile& file, ExtractInfo& info) override;

    // Each consumes the chunk.
    bool markPartitions(CompositeFile& file, const ExtractInfo& info);
    bool countBytes(CompositeFile& file, const ExtractInfo& info);
    bool requiredSpace(CompositeFile& file, const ExtractInfo& info);

    void addRecord(const AttributeRecord& record) { mRecords.append(record); }
    const QList<AttributeRecord>& records() const { return mRecords; }

    // The archive's file name without its ".tar", ".tar.bz2" or ".tar.gz".
    static QString baseName(const QString& destination);
    // Fields of a listing line: six, or eight for a link with its target;
    // fewer means the line is invalid.
    static QStringList splitListing(const QString& line);

  private:
    struct Fields
    {
        qint16 condition = -1;
        QString destination;
        qint64 archiveOffset = 0;
        qint64 archiveLength = 0;
    };
    bool readFields(CompositeFile& file, const ExtractInfo& info, Fields& fields);
    bool finishChunk(CompositeFile& file, const Fields& fields);
    bool extractLists(CompositeFile& file, const Fields& fields, const QStringList& names, const char* what);
    bool install(CompositeFile& file, const Fields& fields, unsigned dateTimeMode);
    // Files named in extracted are checked against the digest their data had
    // on its way to the disk; every other name is read back from the disk.
    bool verifyChecksums(int directory, const QString& directoryPath, const QString& listName,
                         const QHash<QString, QByteArray>& extracted);
    bool verifyElements(int directory, const QString& directoryPath, const QString& listName,
                        unsigned dateTimeMode);

    QList<AttributeRecord> mRecords;
};

} // namespace Quorvane
