// Zone lookup of a keyboard-wide multisample: the search outward from the
// guessed zone against a plain scan from the first zone, over the same
// 128-zone map in place.
#include "Bank/PCM/FlatSampleBank_generated.h"
#include "Bank/PCM/SampleBankFlat.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace Quorvane;
namespace FB = TavuFlatSampleBank;

// Builds a bank whose 128 zones each cover one note, zone n holding just note n, and which all
// refer to sample 0. A FlatBuffers table can only point at something already written, so the order
// runs from source and sample through zones and multisample to the bank.
std::vector<uint8_t> KeyboardBank()
{
    flatbuffers::FlatBufferBuilder fbb;
    auto source = FB::CreateSampleDataSource(fbb);
    std::vector<flatbuffers::Offset<FB::Sample>> samples = {
        FB::CreateSample(fbb, FB::SampleDataLocation::SampleDataSource, source.Union())};
    std::vector<flatbuffers::Offset<FB::KeyZone>> zones;
    for (int note = 0; note < 128; ++note)
    {
        auto reference = FB::CreateSampleReference(fbb, 0);
        zones.push_back(
            FB::CreateKeyZone(fbb, reference, static_cast<int8_t>(note), static_cast<int8_t>(note)));
    }
    auto zoneVector = fbb.CreateVector(zones);
    std::vector<flatbuffers::Offset<FB::MultiSample>> multiSamples = {
        FB::CreateMultiSample(fbb, 0, zoneVector)};
    auto multiVector = fbb.CreateVector(multiSamples);
    auto sampleVector = fbb.CreateVector(samples);
    FB::FinishBankBuffer(fbb, FB::CreateBank(fbb, 0, 1, 0, 0, multiVector, sampleVector));
    // The builder's buffer goes away with the function, so the finished bytes are copied out.
    return std::vector<uint8_t>(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
}

const SampleBankFlat& Bank()
{
    // Declared before the bank, so the bytes are built first and destroyed last, and the pointer
    // handed to the bank stays valid.
    static const std::vector<uint8_t> bytes = KeyboardBank();
    static const SampleBankFlat bank(SampleBankBuffer(bytes.data(), bytes.size()));
    return bank;
}

void GetZoneForNoteEveryNote(benchmark::State& state)
{
    const MultiSampleBase* multiSample = Bank().GetMultiSample(0);
    for (auto _ : state)
    {
        for (int note = 0; note < 128; ++note)
            benchmark::DoNotOptimize(multiSample->GetZoneForNote(note));
    }
    // One iteration looks up all 128 notes, so the reported rate is per lookup.
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(GetZoneForNoteEveryNote);

void LinearScanEveryNote(benchmark::State& state)
{
    const MultiSampleBase* multiSample = Bank().GetMultiSample(0);
    for (auto _ : state)
    {
        // Note n sits at index n, so a scan from zone 0 examines n + 1 zones: 1 for note 0, 128
        // for note 127, 64.5 on average.
        for (int note = 0; note < 128; ++note)
            benchmark::DoNotOptimize(
                multiSample->FindForwardZoneForNote(note, 0, multiSample->GetNumKeyZones() - 1));
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(LinearScanEveryNote);
} // namespace

BENCHMARK_MAIN();
