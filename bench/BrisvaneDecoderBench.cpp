// The decoder start states of a 1 MiB compressed stereo legacy sample (both
// channels decoded from its first frame to a start offset at its end),
// against one plain read of the same bytes. And what an uploaded sample
// record costs while the slice is held: taking over start caches made
// beforehand, against registering them there.
#include "Bank/PCM/BrisvaneRecords.h"
#include "Bank/PCM/SampleBankBrisvane.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace Quorvane;

constexpr uint32_t kDataBytes = 1u << 20;
// Each frame takes two bytes, one per channel, so 1048576 bytes hold 524288 frames.
constexpr uint32_t kFrames = kDataBytes / 2;

// Writes the most significant byte first whatever the host's byte order: 48000 is 0x0000BB80 and
// lands as 00 00 BB 80. The caller keeps offset + 3 inside the array.
void PutBigEndian32(uint8_t* bytes, std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Builds the bank, its sample file and its record on the first call; later calls return the same
// bank. The bank is not deleted, so references to it hold until the process ends.
SampleBankBrisvane& Bank()
{
    static SampleBankBrisvane* bank = []
    {
        // Static, so that the folder outlives this lambda: PlainRead1MiB opens the file again long
        // after the setup has returned. The fallback root is set from it before the bank is asked
        // for its folder and file path.
        static const Testing::TemporaryFolder scratch("quorvane-brisvane-decoder-bench");
        const std::string& root = scratch.Path();
        SampleBankBase::SetFallbackDataRoot(root);
        auto* made = new SampleBankBrisvane(3);
        made->ResizeBank(0, 0, 1);

        // The first 64 bytes stay zero and the sample data follows them, which is why the plain
        // read starts at offset 64.
        std::vector<char> file(64 + kDataBytes);
        // The fixed seed gives the same bytes in every run, so timings of different runs decode
        // the same data.
        std::mt19937 random(151);
        for (std::size_t i = 64; i < file.size(); ++i)
            file[i] = static_cast<char>(random());
        std::filesystem::create_directories(made->GetFolder());
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the import below can need the file.
        std::ofstream(made->GetPcmFilePath(0), std::ios::binary | std::ios::trunc)
            .write(file.data(), static_cast<std::streamsize>(file.size()));

        Brisvane::Sample record = {};
        PutBigEndian32(record.bytes, Brisvane::Sample::kSampleRate, 48000);
        record.bytes[Brisvane::Sample::kFlags] = Brisvane::Sample::kFlagCompressed;
        record.bytes[Brisvane::Sample::kNumChannels] = 2;
        record.bytes[Brisvane::Sample::kBytesPerSample] = 1;
        // Start and end get the same frame, 524288, so reaching this start means decoding all the
        // frames before it.
        PutBigEndian32(record.bytes, Brisvane::Sample::kStartOffset1, kFrames);
        PutBigEndian32(record.bytes, Brisvane::Sample::kEnd, kFrames);
        record.bytes[Brisvane::Sample::kCoefficient1] = 0x70;
        record.bytes[Brisvane::Sample::kCoefficient2] = 0xD0;
        // The second channel's coefficients lie one stride further on. Only its first one is set;
        // the other keeps the zero from the initialiser.
        record.bytes[Brisvane::Sample::kCoefficient1 + Brisvane::Sample::kChannelStride] = 0x40;
        record.bytes[Brisvane::Sample::kSharedDataIndex] = 0xFF;
        record.bytes[Brisvane::Sample::kSharedDataIndex + 1] = 0xFF;
        made->GetBrisvaneSample(0)->ImportBrisvaneRecord(record, *made);
        return made;
    }();
    return *bank;
}

void PrepareDecompressorStateStereo1MiB(benchmark::State& state)
{
    SampleBankBrisvane& bank = Bank();
    SampleBrisvane* sample = bank.GetBrisvaneSample(0);
    // A zero word here is taken as a state that was not decoded. The benchmark then reports an
    // error in place of a time for work that did not happen.
    if (sample->GetDecompressorStateWord(1, 1, 0) == 0)
        state.SkipWithError("no state was decoded");
    for (auto _ : state)
    {
        // One call for each channel; together they cover the 1 MiB counted per iteration below, so
        // the byte rate compares directly with PlainRead1MiB.
        sample->PrepareDecompressorState(0, bank);
        sample->PrepareDecompressorState(1, bank);
        benchmark::DoNotOptimize(sample->GetDecompressorStateWord(1, 1, 0));
    }
    state.SetBytesProcessed(state.iterations() * kDataBytes);
}
BENCHMARK(PrepareDecompressorStateStereo1MiB);

void PlainRead1MiB(benchmark::State& state)
{
    // Taking the path and sizing the buffer before the loop keeps the bank's setup and the
    // allocation out of the timing.
    const std::string path = Bank().GetPcmFilePath(0);
    std::vector<uint8_t> data(kDataBytes);
    for (auto _ : state)
    {
        // Opening and closing are part of the measured cost, as they are repeated for each read.
        const int fd = ::open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::pread(fd, data.data(), kDataBytes, 64));
        ::close(fd);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * kDataBytes);
}
BENCHMARK(PlainRead1MiB);
// A sample of its own data whose nine starts lie apart: nine start caches.
SampleBankBrisvane& StartsBank(Brisvane::Sample& record)
{
    static Brisvane::Sample made = []
    {
        Brisvane::Sample r = {};
        PutBigEndian32(r.bytes, Brisvane::Sample::kSampleRate, 48000);
        r.bytes[Brisvane::Sample::kNumChannels] = 1;
        r.bytes[Brisvane::Sample::kBytesPerSample] = 2;
        PutBigEndian32(r.bytes, Brisvane::Sample::kStartOffset0, 0);
        PutBigEndian32(r.bytes, Brisvane::Sample::kStartOffset1, 20000);
        // Starts from 2 on are consecutive four-byte fields. Start k is at frame 20000 * k: k = 2
        // gives 40000 and k = 8 gives 160000, still below the end at 200000.
        for (int k = 2; k < Brisvane::Sample::kNumStartOffsets; ++k)
            PutBigEndian32(r.bytes, Brisvane::Sample::kStartOffset2 + 4 * (k - 2),
                           20000u * static_cast<uint32_t>(k));
        PutBigEndian32(r.bytes, Brisvane::Sample::kEnd, 200000);
        r.bytes[Brisvane::Sample::kSharedDataIndex] = 0xFF;
        r.bytes[Brisvane::Sample::kSharedDataIndex + 1] = 0xFF;
        return r;
    }();
    static SampleBankBrisvane* bank = []
    {
        // Called for its side effect: the first call sets the fallback data root, which is then in
        // place before this second bank is made.
        Bank();
        auto* b = new SampleBankBrisvane(4);
        b->ResizeBank(0, 0, 1);
        return b;
    }();
    record = made;
    return *bank;
}

// direct: the registration as it was, under the hold (no plan made).
void ApplyImport(benchmark::State& state, bool direct)
{
    Brisvane::Sample record;
    SampleBankBrisvane& bank = StartsBank(record);
    SampleBrisvane* sample = bank.GetBrisvaneSample(0);
    SampleBrisvane::PreparedImport prepared;
    for (auto _ : state)
    {
        // Dropping the caches and preparing the import are left out of the timing. Without the
        // drop, later iterations would find the caches of the one before.
        state.PauseTiming();
        sample->DropStartCaches();
        prepared = sample->PrepareImport(record, bank);
        // Emptying the prepared starts leaves the rest of the import as it was, so the two
        // benchmarks differ only in who makes the caches.
        if (direct)
            prepared.starts = {};
        state.ResumeTiming();
        sample->ApplyImport(prepared, bank);
        benchmark::DoNotOptimize(sample->GetMutableSampleDataSource()->GetNumStartCaches());
    }
    // Looks at what the last iteration left behind; any other count means the timed call did not
    // do the work being compared.
    if (sample->GetMutableSampleDataSource()->GetNumStartCaches() != 9)
        state.SkipWithError("not nine start caches");
}
void ApplyPreparedSampleImport(benchmark::State& state)
{
    ApplyImport(state, false);
}
BENCHMARK(ApplyPreparedSampleImport);
void ApplySampleImportRegisteringItsCaches(benchmark::State& state)
{
    ApplyImport(state, true);
}
BENCHMARK(ApplySampleImportRegisteringItsCaches);
} // namespace

BENCHMARK_MAIN();
