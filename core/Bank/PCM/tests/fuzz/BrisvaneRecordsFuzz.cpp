// Legacy records as an upload delivers them: counts, then the sample,
// key-zone and multisample records, then the bytes of PCM image file 0.
// Whatever they hold, importing, every view and the conversion to a flat
// bank must neither crash nor read outside their data, and the converted
// buffer must pass the verifier.
#include "Bank/PCM/BrisvaneRecords.h"
#include "Bank/PCM/FlatSampleBank_generated.h"
#include "Bank/PCM/SampleBankBrisvane.h"
#include "Bank/PCM/SampleBankFlat.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using namespace Quorvane;
namespace FB = TavuFlatSampleBank;

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG and the fuzzer
// sees a failed one as a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The data root of the run, removed when the process ends.
const std::string& Folder()
{
    // Both statics are set up once, in this order: the folder has to exist before it becomes the
    // fallback data root. The comma expression only gives that call a value to store.
    static const Testing::TemporaryFolder folder("quorvane-brisvane-fuzz");
    static const bool rooted = (SampleBankBase::SetFallbackDataRoot(folder.Path()), true);
    (void)rooted;
    return folder.Path();
}

// Takes the next record, zero-padded when the input runs out.
template <class Record> Record Take(const uint8_t*& data, std::size_t& size)
{
    // data and size move on together, so successive calls walk through the input. If a record
    // needs 40 bytes and 10 are left, those 10 are copied, the rest stay zero, and later records
    // are all zeros.
    Record record = {};
    const std::size_t n = std::min(size, sizeof record.bytes);
    std::memcpy(record.bytes, data, n);
    data += n;
    size -= n;
    return record;
}

void Touch(const SampleBankBase& bank)
{
    // Being volatile, the sink keeps the compiler from dropping the accessor results, so the reads
    // a sanitizer has to watch really happen.
    volatile int64_t sink = 0;
    for (int m = 0; m < bank.GetNumMultiSamples(); ++m)
    {
        const MultiSampleBase* multiSample = bank.GetMultiSample(m);
        Require(multiSample != nullptr);
        sink = sink + static_cast<int64_t>(multiSample->GetMultiSampleName().size()) +
               multiSample->GetValidStartOffsets() + multiSample->HasStereoSamples() +
               multiSample->IsReverseLooping() + (multiSample->GetZoneForNote(60) != nullptr);
        for (int z = 0; z < multiSample->GetNumKeyZones(); ++z)
        {
            const MultiSampleKeyZoneBase* zone = multiSample->GetZone(z);
            if (zone == nullptr)
                continue;
            sink = sink + zone->GetTuneTenthsOfCents() + zone->GetRelativeLevel(0) +
                   zone->GetRelativeLevel(1) + zone->GetRelativePan() + zone->GetRelativeLowBoost() +
                   zone->GetChannelSelect() + zone->GetTuneOffset();
        }
    }
    for (int s = 0; s < bank.GetNumSamples(); ++s)
    {
        const SampleBase* sample = bank.GetSample(s);
        const SampleDataSourceBase* source = sample->GetMutableSampleDataSource();
        Require(source != nullptr);
        // The channel follows the low bit of the index, so -1 asks for channel 1, 0 for channel 0
        // and so on.
        for (int index = -1; index <= 9; ++index)
        {
            int16_t a = 0, b = 0;
            sample->GetStartOffsetMuLawDecompressorState(index, index & 1, a, b);
            sink = sink + sample->GetStartOffsetSampleFrames(index) + a + b;
        }
        int16_t c0 = 0, c1 = 0;
        source->GetMuLawCoefficients(1, c0, c1);
        sink = sink + sample->GetEndOffsetSampleFrames() +
               sample->GetReverseOneShotStartOffsetSampleFrames() +
               sample->GetReverseOneShotEndOffsetSampleFrames() + sample->GetLoopTuneTenthsOfCents() +
               source->GetBasePitch() + source->GetNormalizationFactorQ15(0) + c0 + c1 +
               source->GetNumStartCaches() + source->GetNumSampleFrames();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Folder();
    if (size < 3)
        return 0;
    // There are 1 to 8 samples, 0 to 7 zones and 0 to 3 multisamples. Count bytes 9, 8 and 5 give
    // 2 samples, no zones and 1 multisample.
    const int numSamples = 1 + data[0] % 8;
    const int numZones = data[1] % 8;
    const int numMultiSamples = data[2] % 4;
    data += 3;
    size -= 3;

    SampleBankBrisvane bank(11);
    bank.ResizeBank(numMultiSamples, numZones, numSamples);
    std::vector<Brisvane::Sample> samples;
    // Records are taken in the order they lie in the input, and what is left afterwards becomes
    // the PCM image. Samples and zones are kept aside because they are imported only once that
    // image is on disk.
    for (int s = 0; s < numSamples; ++s)
        samples.push_back(Take<Brisvane::Sample>(data, size));
    std::vector<Brisvane::KeyZone> zones;
    for (int z = 0; z < numZones; ++z)
        zones.push_back(Take<Brisvane::KeyZone>(data, size));
    for (int m = 0; m < numMultiSamples; ++m)
        bank.GetBrisvaneMultiSample(m)->ImportBrisvaneRecord(Take<Brisvane::MultiSample>(data, size));

    std::filesystem::create_directories(bank.GetFolder());
    {
        // The 64 zero bytes keep the image from being empty when the records have used up the
        // input; the remaining input starts at offset 64.
        std::vector<char> image(64, 0);
        image.insert(image.end(), data, data + size);
        // The temporary stream is closed at the end of this statement, so the image is written out
        // before the imports below. Truncation removes what an earlier input left.
        std::ofstream(bank.GetPcmFilePath(0), std::ios::binary | std::ios::trunc)
            .write(image.data(), static_cast<std::streamsize>(image.size()));
    }

    for (int s = 0; s < numSamples; ++s)
        bank.GetBrisvaneSample(s)->ImportBrisvaneRecord(samples[static_cast<std::size_t>(s)], bank);
    for (int z = 0; z < numZones; ++z)
    {
        bank.GetKeyZone(z)->ImportBrisvaneRecord(zones[static_cast<std::size_t>(z)], bank);
        // Overrides whatever bottom key the record gave: zones start at 0, 16, 32 and so on, up to
        // 96 for a seventh, and so always rise.
        bank.GetKeyZone(z)->SetBottomKey(z * 16);
    }
    for (int s = 0; s < numSamples; ++s)
        bank.GetBrisvaneSample(s)->AddAllStartOffsetsToCache(false);
    Touch(bank);

    flatbuffers::FlatBufferBuilder builder(1024);
    std::vector<flatbuffers::Offset<FB::MultiSample>> multiSamples;
    // FlatBuffers cannot build one table inside another, so the multisamples, the samples and
    // their vectors must be finished before CreateBank begins the table that refers to them.
    for (int m = 0; m < numMultiSamples; ++m)
        multiSamples.push_back(bank.GetBrisvaneMultiSample(m)->Store(builder));
    std::vector<flatbuffers::Offset<FB::Sample>> stored;
    for (int s = 0; s < numSamples; ++s)
        stored.push_back(bank.GetBrisvaneSample(s)->Store(builder));
    const auto multiVector = builder.CreateVector(multiSamples);
    const auto sampleVector = builder.CreateVector(stored);
    FB::FinishBankBuffer(builder, FB::CreateBank(builder, 0, 11, builder.CreateString("Tavu"),
                                                 builder.CreateString("Fuzz"), multiVector, sampleVector));
    // Verification must succeed for any input. ValidateBank may still refuse the contents, which
    // is no failure; the accessors are then not called.
    Require(SampleBankFlat::VerifyBuffer(builder.GetBufferPointer(), builder.GetSize()));
    SampleBankFlat flat(SampleBankBuffer(builder.GetBufferPointer(), builder.GetSize()));
    if (flat.ValidateBank())
        Touch(flat);
    return 0;
}
