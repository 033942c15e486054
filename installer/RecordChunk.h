#pragma once

#include "installer/AttributeRecord.h"
#include "installer/Chunk.h"

namespace Quorvane
{

// A chunk of items the package description lists as attribute records
// (directories, files, links, tar archives): the list, its count and the
// check of the records' conditions.
class RecordChunk : public Chunk
{
  public:
    using Chunk::Chunk;

    int itemCount() const override { return mRecords.size(); }
    bool verifyConditions(const QList<int>& scriptConditionIds, QList<ErrorItem>& errors) override
    {
        return checkScriptConditions(scriptConditionIds, mRecords, errors);
    }

    void addRecord(const AttributeRecord& record) { mRecords.append(record); }
    const QList<AttributeRecord>& records() const { return mRecords; }

  protected:
    QList<AttributeRecord> mRecords;
};

} // namespace Quorvane
