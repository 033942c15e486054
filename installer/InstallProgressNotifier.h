#pragma once

#include <QObject>

namespace Quorvane
{

// Carries processed byte counts from the chunk code (possibly a FLAC write
// thread) to whoever shows progress.
class InstallProgressNotifier : public QObject
{
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual void notify(qint64 bytes) { emit bytesProcessed(bytes); }

  signals:
    void bytesProcessed(qint64 bytes);
};

} // namespace Quorvane
