/*
 * Times storing a Sound, loading it from memory and loading one out of a collection file, at 40
 * and 300 parameters for the in-memory cases. Plain protobuf parses stand beside the reads through
 * the storage layer, so the difference shows what that layer costs. StoredSound supplies the
 * in-memory bytes, and one shared CollectionFixture writes a 10000-member file once and cuts
 * sample members out of it. All of this data is built before the timed loops.
 */
#include "CollectionFiles.h"
#include "Storage/CodedStream.h"
#include "Storage/CollectionFileCache.h"
#include "Storage/FileHeader.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace Quorvane;
using namespace Quorvane::StorageTests;

std::string StoredSound(int parameters)
{
    Sound sound;
    sound.state = MakeSoundState(parameters);
    std::string bytes;
    sound.WriteToBuffer(&bytes);
    return bytes;
}

void BM_StoreThroughTypedLayer(benchmark::State& state)
{
    Sound sound;
    sound.state = MakeSoundState(static_cast<int>(state.range(0)));
    std::string bytes;
    for (auto _ : state)
    {
        sound.WriteToBuffer(&bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_StoreThroughTypedLayer)->Arg(40)->Arg(300);

// Baseline: the same bytes parsed into an ordinary heap message.
void BM_PlainProtobufParse(benchmark::State& state)
{
    const std::string bytes = StoredSound(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        StorageTest::Performance message;
        benchmark::DoNotOptimize(message.ParseFromString(bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainProtobufParse)->Arg(40)->Arg(300);

void BM_ParseThroughStorageReader(benchmark::State& state)
{
    const std::string bytes = StoredSound(static_cast<int>(state.range(0)));
    std::size_t heapBeyondInline = 0;
    for (auto _ : state)
    {
        // Made anew in each pass, so the reader starts empty and its setup and teardown are timed,
        // as the heap message's are in the baseline.
        StorageReader<StorageTest::Performance> reader;
        benchmark::DoNotOptimize(reader.GetMessage().ParseFromString(bytes));
        // The subtraction is unsigned and relies on SpaceAllocated counting the inline block; the
        // last pass's figure is the one reported.
        heapBeyondInline =
            reader.SpaceAllocated() - StorageReader<StorageTest::Performance>::kInlineBlockSize;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["heap_bytes_beyond_inline"] = static_cast<double>(heapBeyondInline);
}
BENCHMARK(BM_ParseThroughStorageReader)->Arg(40)->Arg(300);

// Baseline for the recall: a heap parse followed by the same Recall.
void BM_PlainParseAndRecall(benchmark::State& state)
{
    const std::string bytes = StoredSound(static_cast<int>(state.range(0)));
    Sound sound;
    for (auto _ : state)
    {
        StorageTest::Performance message;
        message.ParseFromString(bytes);
        sound.Recall(message);
    }
}
BENCHMARK(BM_PlainParseAndRecall)->Arg(40)->Arg(300);

void BM_RecallThroughArena(benchmark::State& state)
{
    const std::string bytes = StoredSound(static_cast<int>(state.range(0)));
    Sound sound;
    for (auto _ : state)
        benchmark::DoNotOptimize(sound.ReadFromBuffer(bytes));
}
BENCHMARK(BM_RecallThroughArena)->Arg(40)->Arg(300);

constexpr int kMembers = 10000;

struct CollectionFixture
{
    CollectionFixture()
    {
        WriteAll(path, CollectionBytes(kMembers));
        CollectionFileCache cache;
        // Has to come before GetItemOffset, which takes no path and answers from what was read
        // here.
        cache.ReadCollectionFileInfo(path);
        const std::string bytes = ReadAll(path);
        for (const int index : {0, kMembers / 2, kMembers - 1})
        {
            int offset = 0;
            cache.GetItemOffset(0, index, &offset);
            int next = 0;
            cache.GetItemOffset(0, index + 1, &next);
            // Each item is a 4-byte prefix followed by its message, and the next item's offset
            // marks its end. With offsets 100 and 160 the message starts at 104 and is 56 bytes
            // long.
            memberBytes.push_back(bytes.substr(static_cast<std::size_t>(offset) + 4,
                                               static_cast<std::size_t>(next - offset - 4)));
        }
    }
    TempFolder folder;
    std::string path = folder / "collection";
    std::vector<std::string> memberBytes;
};

CollectionFixture& Collection()
{
    static CollectionFixture fixture;
    return fixture;
}

// Baseline: the member's bytes already in memory, parsed plainly.
void BM_PlainParseOfMemberBytes(benchmark::State& state)
{
    // Index 1 is the middle member, number 5000.
    const std::string& bytes = Collection().memberBytes[1];
    for (auto _ : state)
    {
        StorageTest::Performance message;
        benchmark::DoNotOptimize(message.ParseFromString(bytes));
    }
}
BENCHMARK(BM_PlainParseOfMemberBytes);

void BM_ReadCollectionMember(benchmark::State& state)
{
    const std::string& path = Collection().path;
    int index = 0;
    Sound sound;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sound.ReadFromCollectionFile(path, 0, index, nullptr));
        // 4999 and 10000 share no factor, so the order runs 0, 4999, 9998, 4997 and reaches every
        // member before one repeats, jumping about half the file each time.
        index = (index + 4999) % kMembers;
    }
}
BENCHMARK(BM_ReadCollectionMember);

// What the index saves: reaching the last member by walking the items.
void BM_ReadLastMemberByWalking(benchmark::State& state)
{
    const std::string& path = Collection().path;
    Sound sound;
    for (auto _ : state)
    {
        CodedStreamInput input;
        FileHeader header;
        input.Open(path, 0);
        // The header must be consumed first, to leave the stream at item 0; 9999 skips then put it
        // at the last member.
        header.Read(input);
        for (int i = 0; i < kMembers - 1; ++i)
            input.SkipSizedMessage();
        benchmark::DoNotOptimize(sound.ReadFromCodedStream(input));
    }
}
BENCHMARK(BM_ReadLastMemberByWalking);

} // namespace

BENCHMARK_MAIN();
