// The combo-organ records laid out at the organ patches' offsets in the
// working block, sent into the DSP's ring and read back from the image file
// with Python's struct.
#include "SubRate/Components/ComboOrganBackgroundNoise/ComboOrganBackgroundNoise.h"
#include "SubRate/Components/ComboOrganExpression/JexBelvontaineExpression.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganToneGenerator.h"
#include "SubRate/Components/ComboOrganToneGenerator/tests/support/ComboOrganComponentTestSupport.h"
#include "SubRate/Components/ComboOrganVibrato/ComboOrganVibrato.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace Quorvane
{
namespace
{
using namespace Testing;

// The call runs while the program's statics are initialised, before gtest starts any test, and the
// test below goes through this pointer for both the host and the pool base.
const ComboOrganPcmEnvironment* const kImageEnvironment = SharedComboOrganPcmEnvironment();

// Turns an offset counted from the start of the patch into a record pointer. The patch area begins
// at byte 24, so patchByte 24 is its first byte and 40 is 16 bytes in. Nothing checks the offset
// or the record's size, so the caller has to pass one of the patch's real record positions.
template <class Record> Record* PatchRecord(PatchAudioRateParams& patch, int patchByte)
{
    return reinterpret_cast<Record*>(patch.patchArea + (patchByte - 24));
}

// Runs the Python reader on the image file and returns its lines as a map from field name to the
// rest of the line. The two slots tell the script where to look. If the pipe can't be opened the
// map comes back empty, and the caller's at() then throws, which fails the test.
std::map<std::string, std::string> ReadImage(int zr1Slot, int jexSlot)
{
    const std::string image =
        Platform::PhysicalMemoryWindow::FilePath(DspSharedMemHostInterface::kSharedAreaBase);
    // The single quotes keep a path with spaces together as one argument when the shell splits the
    // command.
    const std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_TEST_DIR +
                                "/read_combo_image.py' '" + image + "' " + std::to_string(zr1Slot) + " " +
                                std::to_string(jexSlot);
    std::map<std::string, std::string> fields;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return fields;
    // Room for 511 characters of a line and its terminator. A longer line would arrive in pieces
    // and be split into wrong fields.
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // Only the first space separates, so a value may itself hold several words: "jex.noise
        // 16384" gives the key "jex.noise", and a vibrato line keeps all its numbers in one
        // string.
        const std::size_t space = text.find(' ');
        fields[text.substr(0, space)] = text.substr(space + 1);
    }
    // A script that exits with an error is reported here together with the command to rerun.
    // EXPECT is used because ASSERT can't return from a function that has a result.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return fields;
}

// Writes a card's fields in the order in which the script prints them. The comparison is on text,
// so a change of order or spacing has to be made in both places.
std::string CardLine(const ComboOrganToneGeneratorCardAudioRateParams& card)
{
    std::ostringstream out;
    out << card.pcmOffset << " " << card.waveLength << " " << card.waveCount << " " << card.phaseIncrement
        << " " << card.depthA << " " << card.depthB;
    return out.str();
}

TEST(ComboOrganImage, RecordsReadBackAtThePatchOffsets)
{
    ComboCompactWaveData zr1Cards;
    JexBelvontaineWaveData jexCards;
    ASSERT_TRUE(zr1Cards.Load(ComboOrganTestFile("tonegen/zr1")));
    ASSERT_TRUE(jexCards.Load(ComboOrganTestFile("tonegen/jex")));
    ComboOrganSample<short> wave(1);
    ASSERT_TRUE(wave.Load(ComboOrganTestFile("sample/vibrato.wav")));
    ComboOrganModelData zr1Data;
    // Both waves are set for this model, while the other model below gets only its cards. That is
    // why its vibrato record is expected to read back with offset -1 and no frames.
    zr1Data.waveData = &zr1Cards;
    zr1Data.vibratoWave = &wave;
    ComboOrganModelData jexData;
    jexData.waveData = &jexCards;
    ComboOrganModelDataScope zr1Scope(ComboOrganModel::ComboCompact, zr1Data);
    ComboOrganModelDataScope jexScope(ComboOrganModel::JexBelvontaine, jexData);

    constexpr int kZr1Slot = 3;
    constexpr int kJexSlot = 7;
    MutableAudioRateParams& working = kImageEnvironment->host->GetWorkingParams();
    // Only active patches reach the ring, each up to its block size.
    working.ActivatePatchSlot(kZr1Slot, 0, 0, 0, 324);
    // The last argument has to reach past the patch's last record: 352 lies beyond the expression
    // record at 336, as 324 does beyond the noise record at 310.
    working.ActivatePatchSlot(kJexSlot, 1, 0, 1, 352);
    PatchAudioRateParams& zr1Patch = working.patches[kZr1Slot];
    PatchAudioRateParams& jexPatch = working.patches[kJexSlot];

    // The ZR-1 patch's step: vibrato, tone generator, background noise.
    ComboCompactVibrato zr1Vibrato("Vibrato");
    ComboCompactToneGenerator zr1Generator("Tone Generator");
    ComboOrganBackgroundNoise zr1Noise("Background Noise");
    SetComboOrganValue(zr1Vibrato.GetEnable(), 1);
    SetComboOrganValue(zr1Vibrato.GetIntensity(), 1);
    SetComboOrganValue(zr1Noise.GetLevel(), 100);
    SetComboOrganValue(zr1Generator.GetCardTune(ComboOrganCardD), -1000);
    ComboCompactVibratoSubRateParams zr1Depth{};
    // This holds a pointer to the vibrato's depth, not a copy, so zr1Depth has to outlive it and
    // the generator sees whatever the vibrato wrote last.
    const ComboCompactToneGeneratorSubRateParams zr1GeneratorState{&zr1Depth.depth};
    ComboOrganBackgroundNoiseSubRateParams noiseState;
    auto* zr1VibratoRecord = PatchRecord<ComboCompactVibratoAudioRateParams>(zr1Patch, 24);
    auto* zr1CardRecords = PatchRecord<ComboCompactToneGeneratorAudioRateParams>(zr1Patch, 40);
    zr1Vibrato.Initialize(nullptr, &zr1Depth, zr1VibratoRecord);
    zr1Generator.Initialize(nullptr, &zr1GeneratorState, zr1CardRecords);
    // The vibrato goes first because the generator works its card depths out from the depth
    // written here. In the other order the cards would use the depth from before this step.
    zr1Vibrato.ProcessSubRate(nullptr, &zr1Depth, zr1VibratoRecord);
    zr1Generator.ProcessSubRate(nullptr, &zr1GeneratorState, zr1CardRecords);
    zr1Noise.ProcessSubRate(nullptr, &noiseState,
                            PatchRecord<ComboOrganBackgroundNoiseAudioRateParams>(zr1Patch, 310));

    // The JexBelvontaine patch's step: vibrato, tone generator, noise, expression.
    JexBelvontaineVibrato jexVibrato("Vibrato");
    JexBelvontaineToneGenerator jexGenerator("Tone Generator");
    ComboOrganBackgroundNoise jexNoise("Background Noise");
    JexBelvontaineExpression jexExpression("Expression");
    SetComboOrganValue(jexNoise.GetLevel(), 50);
    JexBelvontaineVibratoSubRateParams jexState{};
    const JexBelvontaineToneGeneratorSubRateParams jexGeneratorState{&jexState.depth};
    JexBelvontaineExpressionSubRateParams expressionState;
    auto* jexVibratoRecord = PatchRecord<JexBelvontaineVibratoAudioRateParams>(jexPatch, 24);
    auto* jexCardRecords = PatchRecord<JexBelvontaineToneGeneratorAudioRateParams>(jexPatch, 44);
    auto* expressionRecord = PatchRecord<JexBelvontaineExpressionAudioRateParams>(jexPatch, 336);
    jexVibrato.Initialize(nullptr, &jexState, jexVibratoRecord);
    jexGenerator.Initialize(nullptr, &jexGeneratorState, jexCardRecords);
    jexExpression.Initialize(nullptr, &expressionState, expressionRecord);
    jexVibrato.ProcessSubRate(nullptr, &jexState, jexVibratoRecord);
    jexGenerator.ProcessSubRate(nullptr, &jexGeneratorState, jexCardRecords);
    jexNoise.ProcessSubRate(nullptr, &noiseState,
                            PatchRecord<ComboOrganBackgroundNoiseAudioRateParams>(jexPatch, 332));
    jexExpression.ProcessSubRate(nullptr, &expressionState, expressionRecord);

    // The records must be finished by now, since the image is read back right after this and
    // compared with the working block.
    ASSERT_TRUE(kImageEnvironment->host->SendAudioRateParamsToDsp());
    const std::map<std::string, std::string> fields = ReadImage(kZr1Slot, kJexSlot);

    // The DSP gets places in the pool as byte offsets from its base, so both pointers are taken as
    // bytes before subtracting.
    const int64_t waveOffset =
        reinterpret_cast<const uint8_t*>(wave.GetData()) - kImageEnvironment->PoolBase();
    // After the offset come 5 frames, the switch at 1 and the slow speed: 5.340 Hz * 2^32 / 48000
    // is 477815 once the fraction is dropped.
    EXPECT_EQ(fields.at("zr1.vibrato"), std::to_string(waveOffset) + " 5 1 477815");
    EXPECT_EQ(fields.at("zr1.noise"), "32767");
    EXPECT_EQ(fields.at("jex.vibrato"), "-1 0 0 37 2059321 608453");
    EXPECT_EQ(fields.at("jex.noise"), "16384");
    EXPECT_EQ(fields.at("jex.expression"), "536870912");
    for (int i = 0; i < ComboOrganCardCount; ++i)
    {
        const std::string card = "card" + std::to_string(i);
        // The expected text comes from the host's own record, so this proves that the layout
        // survives the trip. The values themselves are checked separately below.
        EXPECT_EQ(fields.at("zr1." + card), CardLine(zr1CardRecords->cards[i])) << i;
        EXPECT_EQ(fields.at("jex." + card), CardLine(jexCardRecords->cards[i])) << i;
        const int64_t offset = reinterpret_cast<const uint8_t*>(zr1Cards.GetCard(i).GetWaveData()) -
                               kImageEnvironment->PoolBase();
        EXPECT_EQ(zr1CardRecords->cards[i].pcmOffset, offset) << i;
        EXPECT_NE(zr1CardRecords->cards[i].depthA, 0) << "heavy vibrato reaches card " << i;
        EXPECT_EQ(jexCardRecords->cards[i].waveCount, 7);
    }
    // Card D, tuned 100.0 cents down, sounds where C# does.
    EXPECT_EQ(zr1CardRecords->cards[ComboOrganCardD].phaseIncrement,
              zr1CardRecords->cards[ComboOrganCardCSharp].phaseIncrement);
    // The environment is shared, so the slots are made inactive again before the test ends.
    working.DeactivatePatchSlot(kZr1Slot);
    working.DeactivatePatchSlot(kJexSlot);
}
} // namespace
} // namespace Quorvane
