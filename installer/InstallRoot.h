#pragma once

#include <QString>
#include <QStringList>

namespace Quorvane
{

// An owned file descriptor.
class UniqueFd
{
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : mFd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : mFd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    int get() const { return mFd; }
    bool valid() const { return mFd >= 0; }
    int release()
    {
        const int fd = mFd;
        mFd = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int mFd = -1;
};

// Entry paths of a package reach the file system only through here. Packages
// come from removable media, so every component is checked and every
// directory is opened without following symbolic links: nothing an entry
// names, and nothing an earlier entry planted, can lead outside the mount
// root.
namespace InstallRoot
{

// "/rootfs/etc/x" -> {"rootfs", "etc", "x"}. False for an empty, "." or ".."
// component, a NUL, a path without its leading "/" or a first component
// that is not a partition the package's type may write.
bool splitEntryPath(const QString& path, QStringList& components);

// The directory below the mount root that the components name, opened
// without following links; missing directories are made (mode 0755) when
// create is set. Invalid on failure, with errno set.
UniqueFd openDirectory(const QStringList& components, bool create);
// The same from an open directory instead of the mount root.
UniqueFd openDirectoryFrom(int base, const QStringList& components, bool create);

// A plain file name: not empty, ".", "..", and without "/" or NUL.
bool isPlainName(const QString& name);

} // namespace InstallRoot
} // namespace Quorvane
