#pragma once

#include "installer/RecordChunk.h"

namespace Quorvane
{

// Symbolic links of the root file system, one chunk each, created below the
// mount root and checked to point where the package says.
class LinkChunk : public RecordChunk
{
  public:
    LinkChunk();
    explicit LinkChunk(InstallProgressNotifier* notifier);

    bool save(CompositeFile& file) override;
    bool verifyItems(QList<ErrorItem>& errors) override;
    bool extract(CompositeFile& file, ExtractInfo& info) override;

    // Consumes the chunk.
    bool markPartitions(CompositeFile& file, const ExtractInfo& info);
    bool countBytes(const ExtractInfo& info);

  private:
    bool readRecord(CompositeFile& file, const ExtractInfo& info, AttributeRecord& record);
    bool createLink(const AttributeRecord& record, unsigned dateTimeMode, int check);
};

// check 0: the link exists (and points at required, unless that is empty);
// check 1: its target exists too.
bool verifyLink(const QString& path, const QString& required, int check);

} // namespace Quorvane
