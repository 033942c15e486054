// The note-on questions of the start caches over an 88-zone multisample
// (the uses of every zone taken and given back, and for each note whether a
// velocity layer's start is in memory), against the zone lookup alone; and
// the chunked, cancellable load of a 4 MiB cache against one plain read of
// the same bytes.
#include "Bank/PCM/FlatSampleBank_generated.h"
#include "Bank/PCM/MultiSampleSet.h"
#include "Bank/PCM/SampleBankFlat.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/SampleStartCache.h"
#include "Object/TavuUuid.h"
#include "Util/DynamicHeap.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Quorvane;
namespace FB = TavuFlatSampleBank;

constexpr int kZones = 88;
// At two bytes a frame a sample takes 16384 bytes, and the 88 samples together 1441792.
constexpr uint32_t kFramesPerSample = 8192;
constexpr uint32_t kBigCacheBytes = 4u << 20;

// The data root, the PCM heap and one data file, set up once.
const std::string& DataRoot()
{
    // The lambda runs once, on the first call. Folder and pool are statics of their own because
    // they must outlive it: files are written to the folder, and the heap hands out memory from
    // the pool, until the program ends. Both bank builders call this first, since file paths and
    // cache loads depend on it.
    static const std::string root = []
    {
        static const Testing::TemporaryFolder scratch("quorvane-start-cache-bench");
        const std::string& folder = scratch.Path();
        SampleBankBase::SetFallbackDataRoot(folder);
        PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
        // 64 MiB leaves ample room for the 88 piano caches of 16 KiB beside one 4 MiB cache at a
        // time.
        static std::vector<char> pool(64u << 20);
        heap->Initialize(pool.data(), pool.size());
        return folder;
    }();
    return root;
}

// Lays the samples end to end in one data file, each with a single start cache spanning the whole
// sample, and gives sample z to the one-key zone z.
std::vector<uint8_t> PianoBank()
{
    flatbuffers::FlatBufferBuilder fbb;
    std::vector<flatbuffers::Offset<FB::Sample>> samples;
    for (int s = 0; s < kZones; ++s)
    {
        const uint32_t first = static_cast<uint32_t>(s) * kFramesPerSample * 2;
        // The end is the last byte itself, not one past it: sample 1 runs from 16384 to 32767.
        std::vector<flatbuffers::Offset<FB::SampleStartCache>> caches = {
            FB::CreateSampleStartCache(fbb, 0, first, first + kFramesPerSample * 2 - 1)};
        auto cacheVector = fbb.CreateVector(caches);
        // Opened only after the cache vector is finished, because FlatBuffers doesn't allow a
        // vector to be created while a table is being built.
        FB::SampleDataSourceBuilder source(fbb);
        source.add_file_offset_bytes(first);
        source.add_num_sample_frames(kFramesPerSample);
        source.add_sample_size_bytes(2);
        source.add_num_channels(1);
        source.add_sample_start_caches(cacheVector);
        auto done = source.Finish();
        samples.push_back(FB::CreateSample(fbb, FB::SampleDataLocation::SampleDataSource, done.Union()));
    }
    std::vector<flatbuffers::Offset<FB::KeyZone>> zones;
    for (int z = 0; z < kZones; ++z)
    {
        auto reference = FB::CreateSampleReference(fbb, static_cast<uint16_t>(z));
        // The keys run from 21 to 108, the range of an 88-key piano, and fit in a signed byte.
        const auto key = static_cast<int8_t>(21 + z);
        zones.push_back(FB::CreateKeyZone(fbb, reference, key, key));
    }
    auto zoneVector = fbb.CreateVector(zones);
    std::vector<flatbuffers::Offset<FB::MultiSample>> multiSamples = {
        FB::CreateMultiSample(fbb, 0, zoneVector)};
    auto multiVector = fbb.CreateVector(multiSamples);
    auto sampleVector = fbb.CreateVector(samples);
    auto vendor = fbb.CreateString("Tavu");
    FB::FinishBankBuffer(fbb, FB::CreateBank(fbb, 0, 3, vendor, 0, multiVector, sampleVector));
    return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

void WriteDataFile(const std::string& path, std::size_t bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The sample bytes are preceded by 64 more, which is why PlainRead4MiB starts reading at
    // offset 64.
    std::vector<char> data(64 + bytes, 0x11);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read as soon as the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Every zone's cache loaded; the bank belongs to the manager.
SampleBankFlat& Piano()
{
    // Built on the first call, in an order that matters: the data root and heap first, then the
    // bank, then the data file at the path the bank names, and only then the loads that need that
    // file.
    static SampleBankFlat* bank = []
    {
        DataRoot();
        static const std::vector<uint8_t> bytes = PianoBank();
        auto made = std::make_unique<SampleBankFlat>(SampleBankBuffer(bytes.data(), bytes.size()));
        WriteDataFile(made->GetPcmFilePath(0), std::size_t{kZones} * kFramesPerSample * 2);
        for (int s = 0; s < made->GetNumSamples(); ++s)
            made->GetSample(s)->GetMutableSampleDataSource()->GetStartCache(0)->Reload();
        // Taken before ownership moves to the manager. The key is asked through this pointer and
        // not through made, since the order in which the arguments are evaluated isn't fixed and
        // made may already be empty.
        SampleBankFlat* raw = made.get();
        SampleBankManager::GetInstance()->AddBank(raw->GetBankKey(), std::move(made));
        return raw;
    }();
    return *bank;
}

// A layer that selected the piano.
MultiSampleSetVelocityZone& PianoLayer()
{
    // Piano() comes first so that the manager holds the bank by the time the layer selects it by
    // UUID. The set is static because the returned layer belongs to it.
    static MultiSampleSetVelocityZone* layer = []
    {
        const SampleBankFlat& piano = Piano();
        static MultiSampleSet set;
        MultiSampleSetVelocityZone* made = set.AddVelocityZone();
        made->SelectMultiSample(
            TavuUuid(piano.GetVendorIndex(), TavuUuid::KindMultiSample, piano.GetBankNumber(), 0)
                .ToPocoUuid());
        return made;
    }();
    return *layer;
}

void ZoneLookupOnly(benchmark::State& state)
{
    // Fetched before the loop, so building and loading the piano isn't timed.
    const MultiSampleBase* piano = Piano().GetMultiSample(0);
    for (auto _ : state)
    {
        for (int note = 21; note < 21 + kZones; ++note)
            benchmark::DoNotOptimize(piano->GetZoneForNote(note));
    }
    state.SetItemsProcessed(state.iterations() * kZones);
}
BENCHMARK(ZoneLookupOnly);

void NoteOnUseAndLoadedCheck(benchmark::State& state)
{
    const MultiSampleBase* piano = Piano().GetMultiSample(0);
    const MultiSampleSetVelocityZone& layer = PianoLayer();
    // With another multisample selected, or none, the loop would time a different question. After
    // SkipWithError the loop below runs no iterations.
    if (layer.GetSelectedMultiSample() != piano)
        state.SkipWithError("the layer did not select the piano");
    for (auto _ : state)
    {
        // Taken once for the whole multisample and given back below with the same start indexes,
        // so uses don't pile up over the iterations. The cost of the pair is spread over the 88
        // notes counted as items.
        benchmark::DoNotOptimize(piano->UsePcmForStart(kStartIndexNormal, kStartIndexNormal, false, nullptr));
        for (int note = 21; note < 21 + kZones; ++note)
            benchmark::DoNotOptimize(layer.IsDataLoadedForNote(note));
        piano->ReleasePcmForStart(kStartIndexNormal, kStartIndexNormal, false, false);
    }
    state.SetItemsProcessed(state.iterations() * kZones);
}
BENCHMARK(NoteOnUseAndLoadedCheck);

// A bank with one sample of 2097152 two-byte frames, 4194304 bytes in all. It lists no start
// cache, as the benchmark makes its own. The bank is kept until the program ends.
SampleBankFlat& BigCacheBank()
{
    static SampleBankFlat* bank = []
    {
        DataRoot();
        flatbuffers::FlatBufferBuilder fbb;
        FB::SampleDataSourceBuilder source(fbb);
        source.add_num_sample_frames(kBigCacheBytes / 2);
        source.add_sample_size_bytes(2);
        source.add_num_channels(1);
        auto done = source.Finish();
        std::vector<flatbuffers::Offset<FB::Sample>> samples = {
            FB::CreateSample(fbb, FB::SampleDataLocation::SampleDataSource, done.Union())};
        auto sampleVector = fbb.CreateVector(samples);
        auto vendor = fbb.CreateString("Tavu");
        FB::FinishBankBuffer(fbb, FB::CreateBank(fbb, 0, 4, vendor, 0, 0, sampleVector));
        // Copied into a static because the builder is local to the lambda while the bank lives on.
        static const std::vector<uint8_t> bytes(fbb.GetBufferPointer(),
                                                fbb.GetBufferPointer() + fbb.GetSize());
        auto* made = new SampleBankFlat(SampleBankBuffer(bytes.data(), bytes.size()));
        WriteDataFile(made->GetPcmFilePath(0), kBigCacheBytes);
        return made;
    }();
    return *bank;
}

void ChunkedCancellableLoad4MiB(benchmark::State& state)
{
    // The range includes its last byte, so 0 to 4194303 is the full 4 MiB.
    SampleStartCache cache(BigCacheBank().GetSample(0)->GetMutableSampleDataSource(), 0, kBigCacheBytes - 1,
                           false);
    for (auto _ : state)
    {
        // Stays false, so the load has the means to be cancelled but runs to its end.
        bool cancel = false;
        benchmark::DoNotOptimize(cache.DoBackgroundLoad(&cancel));
        // Gives the memory back so that the next iteration loads afresh. Without it the 64 MiB
        // pool would be used up after at most 16 loads.
        cache.DeleteFromPool();
    }
    state.SetBytesProcessed(state.iterations() * kBigCacheBytes);
}
BENCHMARK(ChunkedCancellableLoad4MiB);

void PlainRead4MiB(benchmark::State& state)
{
    const std::string path = BigCacheBank().GetPcmFilePath(0);
    PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
    for (auto _ : state)
    {
        // Allocating, opening, closing and freeing are all inside the timed loop, because the
        // cache load it is compared with also starts without memory and ends by giving it back.
        void* data = heap->Allocate(kBigCacheBytes, 1);
        const int fd = ::open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::pread(fd, data, kBigCacheBytes, 64));
        ::close(fd);
        heap->Free(data);
    }
    state.SetBytesProcessed(state.iterations() * kBigCacheBytes);
}
BENCHMARK(PlainRead4MiB);
} // namespace

BENCHMARK_MAIN();
