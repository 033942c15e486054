#pragma once

#include "installer/AttributeRecord.h"
#include "installer/Chunk.h"

namespace Quorvane
{

// Single files of a package, one chunk each: digest, attributes,
// destination, date and the (possibly compressed and enciphered) data.
class FileChunk : public Chunk
{
  public:
    FileChunk();
    explicit FileChunk(InstallProgressNotifier* notifier);

    bool save(CompositeFile& file) override;
    bool verifyItems(QList<ErrorItem>& errors) override;
    int itemCount() const override { return mRecords.size(); }
    bool verifyConditions(const QList<int>& scriptConditionIds, QList<ErrorItem>& errors) override;
    bool extract(CompositeFile& file, ExtractInfo& info) override;

    // Each reads the leading fields and leaves the file at the payload start.
    bool markPartitions(CompositeFile& file, const ExtractInfo& info);
    bool countBytes(CompositeFile& file, const ExtractInfo& info);
    bool requiredSpace(CompositeFile& file, const ExtractInfo& info);

    void addRecord(const AttributeRecord& record) { mRecords.append(record); }
    const QList<AttributeRecord>& records() const { return mRecords; }

  private:
    struct Fields
    {
        char digest[16];
        AttributeBytes attributes;
        quint32 contentSize;
        quint8 codes;
        QString destination;
        QString date;
        QString time;
        qint64 dataLength;
    };
    bool readFields(PayloadWindow& window, Fields& fields);
    bool peekFields(CompositeFile& file, const ExtractInfo& info, Fields& fields);
    bool saveItem(CompositeFile& file, const AttributeRecord& record);
    bool install(PayloadWindow& window, const Fields& fields, const QString& installed,
                 unsigned dateTimeMode);

    QList<AttributeRecord> mRecords;
};

} // namespace Quorvane
