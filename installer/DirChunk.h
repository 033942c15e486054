#pragma once

#include "installer/AttributeRecord.h"
#include "installer/Chunk.h"

namespace Quorvane
{

// The package's directories, one chunk each, made below the mount root with
// their owner and permissions or VFAT flags.
class DirChunk : public Chunk
{
  public:
    DirChunk();
    explicit DirChunk(InstallProgressNotifier* notifier);

    bool save(CompositeFile& file) override;
    bool verifyItems(QList<ErrorItem>& errors) override;
    int itemCount() const override { return mRecords.size(); }
    bool verifyConditions(const QList<int>& scriptConditionIds, QList<ErrorItem>& errors) override;
    bool extract(CompositeFile& file, ExtractInfo& info) override;

    // Consumes the chunk.
    bool markPartitions(CompositeFile& file, const ExtractInfo& info);
    bool countBytes(const ExtractInfo& info);

    void addRecord(const AttributeRecord& record) { mRecords.append(record); }
    const QList<AttributeRecord>& records() const { return mRecords; }

  private:
    bool readRecord(CompositeFile& file, const ExtractInfo& info, AttributeRecord& record);
    bool createDirectory(const AttributeRecord& record, unsigned dateTimeMode);

    QList<AttributeRecord> mRecords;
};

// Sets an installed entry's date and time by the date/time mode: 0 now,
// 1 the package creation time, anything else leaves it.
void applyDateTimeMode(const QString& installedPath, unsigned dateTimeMode);

} // namespace Quorvane
