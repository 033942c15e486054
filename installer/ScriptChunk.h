#pragma once

#include "installer/Chunk.h"

#include <QList>
#include <QStringList>

namespace Quorvane
{

struct ScriptRecord
{
    // Building side: the source file; after extraction the extracted file.
    QString path;
    QString conditionText;
    // -1 for none; from a package the stored 16 bits (65535 for none).
    int conditionId = -1;
    qint64 size = 0;
};

// The package's scripts: one chunk per script, extracted with a digest
// check and run at fixed points of an installation or as condition scripts.
class ScriptChunk : public Chunk
{
  public:
    ScriptChunk();
    explicit ScriptChunk(InstallProgressNotifier* notifier);

    bool save(CompositeFile& file) override;
    bool verifyItems(QList<ErrorItem>& errors) override;
    int itemCount() const override { return mRecords.size(); }
    bool extract(CompositeFile& file, ExtractInfo& info) override;

    // Adds twice the script's size (extraction and run); leaves the file at
    // the payload start.
    bool countBytes(CompositeFile& file, const ExtractInfo& info);
    bool hasScript(const QString& name) const;
    bool addConditionId(int id);
    bool runScript(const QString& directory, const QString& name, const QStringList& arguments);
    bool runScriptCapturing(const QString& directory, const QString& name, const QStringList& arguments,
                            QString& output, QString& errorOutput);
    bool saveScript(CompositeFile& file, const ScriptRecord& record);

    void addRecord(const ScriptRecord& record) { mRecords.append(record); }
    const QList<ScriptRecord>& records() const { return mRecords; }
    const QList<int>& conditionIds() const { return mConditionIds; }

  private:
    const ScriptRecord* findRecord(const QString& path) const;
    bool run(const QString& directory, const QString& name, const QStringList& arguments, bool logging,
             QString& output, QString& errorOutput);

    QList<ScriptRecord> mRecords;
    QList<int> mConditionIds;
};

} // namespace Quorvane
