// One outside file offered as a flat sample bank: read and verified as an
// import is, then viewed and validated. A file that passes the reader must
// survive every accessor without reading past its buffer.
#include "Bank/PCM/SampleBankFlat.h"
#include "Bank/PCM/SampleBankManager.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{
using namespace Quorvane;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The data root of the run, removed when the process ends.
const std::string& Folder()
{
    static const Testing::TemporaryFolder folder("quorvane-bank-fuzz");
    static const bool rooted = (SampleBankBase::SetFallbackDataRoot(folder.Path()), true);
    (void)rooted;
    return folder.Path();
}

void Touch(const SampleBankFlat& bank)
{
    volatile int64_t sink = 0;
    (void)bank.GetBankName().size();
    for (int m = 0; m < bank.GetNumMultiSamples(); ++m)
    {
        MultiSampleBase* multiSample = bank.GetMultiSample(m);
        Require(multiSample != nullptr);
        sink = sink + static_cast<int64_t>(multiSample->GetMultiSampleName().size()) +
               multiSample->GetValidStartOffsets();
        for (int note = -1; note < 128; note += 7)
            sink = sink + (multiSample->GetZoneForNote(note) != nullptr);
        sink = sink + multiSample->HasStereoSamples() + multiSample->IsReverseLooping() +
               multiSample->HasReverseSamples();
        for (int z = 0; z < multiSample->GetNumKeyZones(); ++z)
        {
            MultiSampleKeyZoneBase* zone = multiSample->GetZone(z);
            sink = sink + zone->GetTuneTenthsOfCents() + zone->GetRelativeLevel(0) +
                   zone->GetRelativeLevel(1) + zone->GetRelativePan() + zone->GetRelativeLowBoost() +
                   zone->GetChannelSelect() + zone->GetTuneOffset();
        }
    }
    for (int s = 0; s < bank.GetNumSamples(); ++s)
    {
        SampleBase* sample = bank.GetSample(s);
        SampleDataSourceBase* source = sample->GetMutableSampleDataSource();
        Require(source != nullptr);
        for (int index = 0; index <= 9; ++index)
        {
            int16_t a = 0;
            int16_t b = 0;
            sample->GetStartOffsetMuLawDecompressorState(index, index & 1, a, b);
            sink = sink + sample->GetStartOffsetSampleFrames(index) + a + b;
        }
        int16_t c0 = 0;
        int16_t c1 = 0;
        source->GetMuLawCoefficients(1, c0, c1);
        sink = sink + sample->GetEndOffsetSampleFrames() +
               sample->GetReverseOneShotStartOffsetSampleFrames() +
               sample->GetReverseOneShotEndOffsetSampleFrames() + sample->GetLoopTuneTenthsOfCents() +
               source->GetBasePitch() + source->GetNormalizationFactorQ15(0) + c0 + c1 +
               source->GetFilePositionForSampleFrame(1) + source->GetNumStartCaches();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/bank";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SampleBankBuffer buffer = SampleBankManager::OpenAndReadBank(path, true);
    const bool readable = !buffer.IsEmpty();
    // The same bytes in aligned memory of their own, as the reader holds them.
    const SampleBankBuffer copy(data, size);
    Require(readable == (!copy.IsEmpty() && SampleBankFlat::VerifyBuffer(copy.GetData(), copy.GetSize())));
    if (!readable)
        return 0;
    SampleBankFlat bank(std::move(buffer));
    Touch(bank);
    bank.ValidateBank();
    // Unverified, as the start-up scan reads banks: the view verifies itself.
    SampleBankFlat unverified(SampleBankBuffer(data, size));
    Touch(unverified);
    return 0;
}
