#pragma once

#include <QString>
#include <QStringList>

namespace Quorvane
{

// Mounts a partition the way an installation needs it and puts it back as
// it was found.
class PartitionMount
{
  public:
    explicit PartitionMount(const QString& mountPoint);
    ~PartitionMount();
    PartitionMount(const PartitionMount&) = delete;
    PartitionMount& operator=(const PartitionMount&) = delete;

    // 1 read-write, 0 read-only.
    bool mount(int mode);
    bool unmount();

    const QString& mountPoint() const { return mMountPoint; }
    bool mountedByUs() const { return mMountedByUs; }

  private:
    static int runCommand(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);
    bool mountAs(int mode);

    QString mMountPoint;
    bool mWasMounted = false;
    int mPreviousMode = 0;
    bool mMountedByUs = false;
};

} // namespace Quorvane
