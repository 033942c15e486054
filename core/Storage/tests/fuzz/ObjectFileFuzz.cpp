// Every reader of outside object-file bytes, fed one input.
#include "FuzzInputFile.h"
#include "Storage/CodedStream.h"
#include "Storage/CollectionFileCache.h"
#include "Storage/FileHeader.h"
#include "Storage/ObjectInfo.pb.h"
#include "TestStorables.h"

#include <cstdint>
#include <string>

// Runs one input through the in-memory readers, then through the path-based ones. The result is 0
// for accepted and rejected input alike, so a failure shows only as a crash, a hang or a sanitizer
// report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Quorvane;
    using namespace Quorvane::StorageTests;
    // Built from pointer and length, so zero bytes inside the input are kept.
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    Sound sound;
    TavuProtocolMessage::ObjectInfo info;
    sound.ReadFromFileBuffer(bytes, &info);
    // The same bytes again, with no ObjectInfo to fill.
    sound.ReadFromFileBuffer(bytes, nullptr);
    StorageTest::Program program;
    StorableObjectBase::ReadFromFileBufferStatic(bytes, program, "Program", 0, nullptr);

    // The path-based readers see the same bytes through a real file.
    const FuzzInputFile file(data, size);
    if (file.IsWritten())
    {
        const std::string& path = file.Path();
        std::string type;
        StorableObjectBase::ReadObjectInfoFromFile(path, &info, &type);
        StorableObjectBase::ReadFirstPayloadTypeFromFile(path, &type);
        CollectionFileCache cache;
        if (cache.ReadCollectionFileInfo(path))
        {
            CollectionFileCacheManager manager;
            manager.AddCache(path, std::make_shared<CollectionFileCache>(cache));
        }
        // Runs even when the cache turned the file down, so the item reader meets malformed
        // collections too.
        sound.ReadFromCollectionFile(path, 0, 0, &info);
    }
    return 0;
}
