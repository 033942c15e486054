/*
 * Turns the paths a package names into open directories. A path is first split into checked
 * components, with the partition tested against the package type; the directories are then walked
 * one component at a time from the mount root. Each step opens relative to the descriptor before
 * it, so no full path is resolved again.
 */
#include "installer/InstallRoot.h"

#include "installer/AttributeRecord.h"
#include "installer/Chunk.h"
#include "installer/InstallerSettings.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvane
{

void UniqueFd::reset(int fd)
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = fd;
}

namespace InstallRoot
{

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool splitEntryPath(const QString& path, QStringList& components)
{
    // Cleared first and filled only on success, so a refused path leaves an empty list.
    components.clear();
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (!isPlainName(part))
            return false;
    // 10 stands for no match, since the loop only knows codes 0 to 8.
    int partition = 10;
    for (int code = 0; code < 9; ++code)
        if (QLatin1Char('/') + parts.first() == Chunk::partitionPath(code))
            partition = code;
    // The package's own type limits where it may write, whatever its
    // builder checked.
    if (!isPartitionAllowed(partition, processPackageType()))
        return false;
    components = parts;
    return true;
}

UniqueFd openDirectory(const QStringList& components, bool create)
{
    const QByteArray root = QFile::encodeName(mountRootPath());
    const UniqueFd base(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base.valid())
        return UniqueFd();
    return openDirectoryFrom(base.get(), components, create);
}

UniqueFd openDirectoryFrom(int base, const QStringList& components, bool create)
{
    // Opens the base again so the walk owns its descriptor; the caller's stays open.
    UniqueFd current(::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const QString& component : components)
    {
        if (!current.valid())
            return current;
        if (!isPlainName(component))
        {
            errno = EINVAL;
            return UniqueFd();
        }
        const QByteArray name = QFile::encodeName(component);
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(current.get(), name.constData(), flags);
        if (next < 0 && errno == ENOENT && create)
        {
            // EEXIST is accepted because the directory may have appeared since the first try; the
            // second open still refuses a link.
            if (::mkdirat(current.get(), name.constData(), 0755) != 0 && errno != EEXIST)
                return UniqueFd();
            next = ::openat(current.get(), name.constData(), flags);
        }
        current.reset(next);
    }
    return current;
}

} // namespace InstallRoot
} // namespace Quorvane
