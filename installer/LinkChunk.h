#pragma once

#include "installer/AttributeRecord.h"
#include "installer/Chunk.h"

namespace Quorvane
{

// Symbolic links of the root file system, one chunk each, created below the
// mount root and checked to point where the package says.
class LinkChunk : public Chunk
{
  public:
    LinkChunk();
    explicit LinkChunk(InstallProgressNotifier* notifier);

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
    bool createLink(const AttributeRecord& record, unsigned dateTimeMode, int check);

    QList<AttributeRecord> mRecords;
};

// check 0: the link exists (and points at required, unless that is empty);
// check 1: its target exists too.
bool verifyLink(const QString& path, const QString& required, int check);

} // namespace Quorvane
