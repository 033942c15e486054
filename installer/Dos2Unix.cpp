#include "installer/Dos2Unix.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace Quorvane
{
namespace
{

// Bytes 128 to 255 read as code page 437, as ISO 8859-1 where it has the
// character and "." where it does not.
const unsigned char kIsoHigh[128] = {
    199, 252, 233, 226, 228, 224, 229, 231, 234, 235, 232, 239, 238, 236, 196, 197, 201, 230, 198,
    244, 246, 242, 251, 249, 255, 214, 220, 162, 163, 165, 46,  46,  225, 237, 243, 250, 241, 209,
    170, 186, 191, 46,  172, 189, 188, 161, 171, 187, 46,  46,  46,  46,  46,  46,  46,  46,  46,
    46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,
    46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  46,
    46,  46,  223, 46,  46,  46,  46,  181, 46,  46,  46,  46,  46,  46,  46,  46,  46,  46,  177,
    46,  46,  46,  46,  247, 46,  176, 46,  183, 46,  46,  178, 46,  46,
};

unsigned char mapByte(int mode, unsigned char c)
{
    if (c < 128 || mode == 0)
        return c;
    if (mode == 1)
        return 32;
    return kIsoHigh[c - 128];
}

bool writeByte(std::FILE* out, unsigned char c, const Dos2UnixOptions& options)
{
    if (std::fputc(c, out) == EOF)
    {
        if (!options.quiet)
            std::fprintf(stderr, "dos2unix: can not write to output file\n");
        return false;
    }
    return true;
}

std::string directoryOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return ".";
    if (slash == path)
        return "/";
    return std::string(path, slash - path);
}

int convertThroughTemp(const char* inPath, const char* outPath, Dos2UnixOptions& options, bool inPlace)
{
    options.status = 0;
    if (!options.force && isRegularFile(inPath) != 0)
    {
        options.status |= 2;
        return -1;
    }
    bool failed = false;
    struct stat inStat
    {
    };
    if (::stat(inPath, &inStat) != 0)
        failed = true;
    char* tempPath = nullptr;
    const int fd = makeTempFile(outPath, &tempPath);
    if (fd < 0)
    {
        std::perror("dos2unix: Failed to open temporary output file");
        return -1;
    }
    std::FILE* in = std::fopen(inPath, "r");
    std::FILE* out = ::fdopen(fd, "w");
    if (!in || !out)
        failed = true;
    if (!failed)
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const mode_t bits = inPlace ? (inStat.st_mode & 07777) : (inStat.st_mode & 0777 & ~mask);
        if (::fchmod(fd, bits) != 0 && inPlace)
            ::fchmod(fd, 0600);
        if (convertStream(in, out, options) != 0)
            failed = true;
    }
    if (in && std::fclose(in) != 0)
        failed = true;
    if (out)
    {
        if (std::fclose(out) != 0)
            failed = true;
    }
    else
    {
        ::close(fd);
    }
    if (!failed && options.keepDate)
    {
        struct utimbuf times
        {
            inStat.st_atime, inStat.st_mtime
        };
        if (::utime(tempPath, &times) != 0)
            failed = true;
    }
    if (failed)
    {
        ::unlink(tempPath);
        std::free(tempPath);
        return -1;
    }
    if (std::rename(tempPath, outPath) != 0)
    {
        if (!options.quiet)
        {
            std::fprintf(stderr, "dos2unix: problems renaming '%s' to '%s'\n", tempPath, outPath);
            std::fprintf(stderr, "          output file remains in '%s'\n", tempPath);
        }
        std::free(tempPath);
        return -1;
    }
    std::free(tempPath);
    return 0;
}

} // namespace

int convertStream(std::FILE* in, std::FILE* out, Dos2UnixOptions& options)
{
    options.status = 0;
    const int mode = options.conversionMode;
    if (mode < 0 || mode > 3)
        return 0;
    int c;
    while ((c = std::fgetc(in)) != EOF)
    {
        if (!options.force && c < 32 && c != '\n' && c != '\r' && c != '\t')
        {
            options.status |= 1;
            return -1;
        }
        if (c == '\r')
        {
            const int next = std::fgetc(in);
            if (next != EOF)
                std::ungetc(next, in);
            if (next != '\n')
            {
                if (!writeByte(out, mode == 3 ? '\n' : '\r', options))
                    return -1;
            }
            if (options.addNewline && !writeByte(out, '\n', options))
                return -1;
            continue;
        }
        if (!writeByte(out, mapByte(mode == 3 ? 0 : mode, static_cast<unsigned char>(c)), options))
            return -1;
    }
    return 0;
}

int convertNewFile(const char* inPath, const char* outPath, Dos2UnixOptions& options)
{
    return convertThroughTemp(inPath, outPath, options, false);
}

int convertInPlace(const char* path, Dos2UnixOptions& options)
{
    return convertThroughTemp(path, path, options, true);
}

int convertStdio(Dos2UnixOptions& options)
{
    options.newFile = 1;
    options.quiet = 1;
    options.force = 1;
    options.keepDate = 0;
    return convertStream(stdin, stdout, options);
}

int makeTempFile(const char* path, char** tempPath)
{
    *tempPath = nullptr;
    const std::string name = directoryOf(path) + "/d2utmpXXXXXX";
    char* buffer = static_cast<char*>(std::malloc(name.size() + 1));
    if (!buffer)
        return -1;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    const int fd = ::mkstemp(buffer);
    if (fd < 0)
    {
        std::free(buffer);
        return -1;
    }
    *tempPath = buffer;
    return fd;
}

int isRegularFile(const char* path)
{
    struct stat info
    {
    };
    if (::lstat(path, &info) == 0 && S_ISREG(info.st_mode))
        return 0;
    return -1;
}

} // namespace Quorvane
