// Every reader of outside object-file bytes, fed one input.
#include "Storage/CodedStream.h"
#include "Storage/CollectionFileCache.h"
#include "Storage/FileHeader.h"
#include "Storage/ObjectInfo.pb.h"
#include "TestStorables.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Quorvane;
    using namespace Quorvane::StorageTests;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    Sound sound;
    TavuProtocolMessage::ObjectInfo info;
    sound.ReadFromFileBuffer(bytes, &info);
    sound.ReadFromFileBuffer(bytes, nullptr);
    StorageTest::Program program;
    StorableObjectBase::ReadFromFileBufferStatic(bytes, program, "Program", 0, nullptr);

    // The path-based readers see the same bytes through a real file.
    char path[] = "/tmp/quorvane-fuzz-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (written)
    {
        std::string type;
        StorableObjectBase::ReadObjectInfoFromFile(path, &info, &type);
        StorableObjectBase::ReadFirstPayloadTypeFromFile(path, &type);
        CollectionFileCache cache;
        if (cache.ReadCollectionFileInfo(path))
        {
            CollectionFileCacheManager manager;
            manager.AddCache(path, std::make_shared<CollectionFileCache>(cache));
        }
        sound.ReadFromCollectionFile(path, 0, 0, &info);
    }
    ::unlink(path);
    return 0;
}
