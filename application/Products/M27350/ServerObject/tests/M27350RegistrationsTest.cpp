/*
 * Checks what RegisterVoiceModelsAndEffects leaves in the two process-wide registries and in the
 * type tables of shared memory, against tables of expected index, type and name. The fixture maps
 * a host, notes how many entries both registries already hold, then registers. Those earlier
 * counts decide how much a test may assert: the shared-memory tables are compared just when the
 * fixture's own registration was the process's first.
 */
#include "application/Products/M27350/ServerObject/M27350Registrations.h"

#include "Engine/DspSharedMemHostInterface.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"

#include "core/Engine/tests/TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Quorvane::M27350
{
namespace RegistrationsTestImpl
{
// One expected registration: index is the position in the registry and in the shared-memory type
// table, type is the value reported there, and name must match to the letter.
struct Entry
{
    int index;
    int type;
    const char* name;
};

// The stored-sound order of the effect types.
const Entry kEffects[] = {
    {0, 0, "Off"},
    {1, 3, "Analog Record"},
    {2, 4, "Auto Fade Modulation"},
    {3, 5, "Auto-Pan"},
    {4, 6, "Auto-Pan Delay"},
    {5, 7, "Auto Reverse"},
    {6, 8, "Bass Amp"},
    {7, 9, "Bi-Phase Modulation"},
    {8, 10, "Black Chorus"},
    {9, 11, "Black Phase"},
    {10, 12, "Channel Mixer"},
    {11, 13, "Chorus"},
    {12, 14, "Compressor"},
    {13, 15, "TW-3 Vibrato/Chorus"},
    {14, 16, "Decimator"},
    {15, 17, "Detune"},
    {16, 18, "Doppler"},
    {17, 19, "Dual Chorus"},
    {18, 20, "Dual Phaser"},
    {19, 21, "Dyna Compressor"},
    {20, 22, "Dynamic Delay"},
    {21, 23, "Early Reflections"},
    {22, 24, "Ensemble"},
    {23, 25, "EP Amp/Cabinet"},
    {24, 26, "EP Chorus"},
    {25, 27, "Exciter/Enhancer"},
    {26, 28, "Expander"},
    {27, 29, "Flanger"},
    {28, 30, "Frequency Shifter"},
    {29, 31, "Gate"},
    {30, 32, "Grain Shifter"},
    {31, 33, "Graphic EQ"},
    {32, 34, "Guitar Amp"},
    {33, 35, "Harmonic Chorus"},
    {34, 36, "Isolator"},
    {35, 37, "Quiln"},
    {36, 38, "L/C/R Delay"},
    {37, 39, "Limiter"},
    {38, 40, "Looper"},
    {39, 41, "Mastering Limiter"},
    {40, 42, "Mic Model + Pre-amp"},
    {41, 43, "Modulation Delay"},
    {42, 44, "Multiband Compressor"},
    {43, 45, "Multiband Limiter"},
    {44, 46, "Multiband Mod. Delay"},
    {45, 47, "Multi-Mode Filter"},
    {46, 48, "Multitap Chorus/Delay"},
    {47, 49, "Multitap Delay"},
    {48, 50, "Noise Reduction"},
    {49, 51, "Orange Phase"},
    {50, 52, "Nuvel"},
    {51, 53, "Overdrive/Wah"},
    {52, 54, "Parametric EQ"},
    {53, 55, "Phaser"},
    {54, 56, "Phaser + Tremolo"},
    {55, 57, "Piano Body/Damper"},
    {56, 58, "Pitch Shifter"},
    {57, 59, "Pitch Shift Mod."},
    {58, 60, "Dumarel Ensemble"},
    {59, 61, "Red Compressor"},
    {60, 62, "Resonator"},
    {61, 63, "Reverb"},
    {62, 64, "Reverse Delay"},
    {63, 65, "Ring Modulator"},
    {64, 66, "TW-3 Rotary Speaker"},
    {65, 67, "Scratch"},
    {66, 68, "Sequence Delay"},
    {67, 69, "Small Phase"},
    {68, 70, "Spring Reverb"},
    {69, 71, "Stereo Bass Cabinet"},
    {70, 72, "Stereo/Cross Delay"},
    {71, 73, "Stereo Guitar Cabinet"},
    {72, 74, "Sub-Oscillator"},
    {73, 75, "Talking Modulator"},
    {74, 76, "Tape Echo"},
    {75, 77, "Tremolo"},
    {76, 78, "Tube Pre-amp"},
    {77, 80, "Vibrato"},
    {78, 81, "Vintage Chorus"},
    {79, 82, "Vintage/Custom Wah"},
    {80, 83, "Vintage Flanger"},
    {81, 84, "Vocoder"},
    {82, 85, "JEX Wah"},
    {83, 86, "Wah/Auto Wah"},
    {84, 87, "WaveShaper"},
    {85, 79, "Valve Drive"},
};

// Index and type are separate numberings here: the organ sits at index 5 with type 3, the premium
// piano at index 3 with type 5. Index 0 is left out because Off is checked on its own.
const Entry kVoiceModels[] = {
    {1, 2, "QN-1 Analog Synthesizer"}, {2, 1, "PM-1 PCM Synthesizer"}, {3, 5, "VLD-2 Premium Piano"},
    {4, 4, "RQ-1 LHT Electric Piano"}, {5, 3, "TW-3 Tonewheel Organ"},
};

// The combo organs register only once their recorded cards load, and a
// test's data root holds none.
int RegistrationsWithoutData()
{
    // A null loadData marks a registration that needs no recorded data and so goes through at
    // once; rows with a loader are left out of the count.
    int count = 0;
    for (int i = 0; i < kNumVoiceModelRegistrations; ++i)
        count += kVoiceModelRegistrations[i].loadData == nullptr ? 1 : 0;
    return count;
}

// The fixture is built anew for each test while the registries stay, so in one process the first
// test sees the counts at 1 and later ones see them filled.
class M27350Registrations : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The host must be mapped before registering, because registration writes the type tables
        // into its shared memory.
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        ASSERT_NE(VoiceModelManager::GetInstance(), nullptr);
        // The registries live for the process: an earlier test may have
        // filled them (the combo organs too, from a data root with their
        // cards) and written the tables of a host that is gone.
        modelsBefore = VoiceModelManager::GetInstance()->GetNumVoiceModels();
        effectsBefore = EffectAlgorithmManager::GetInstance().GetNumEffectAlgorithms();
        RegisterVoiceModelsAndEffects();
    }
    // This fixture's registration was the process's first, into its host.
    bool ModelsFirst() const { return modelsBefore == 1; }
    bool EffectsFirst() const { return effectsBefore == 1; }
    // After a first run the models are Off plus the rows without a loader, so five such rows would
    // make 6. After a later run the count must not have moved, whatever earlier tests left.
    int ExpectedModels() const { return ModelsFirst() ? 1 + RegistrationsWithoutData() : modelsBefore; }

    // Declared before host, so it is set up first and outlives it.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    int modelsBefore = 0;
    int effectsBefore = 0;
};

TEST_F(M27350Registrations, VoiceModelsTakeTheirIndicesAfterOffAndFillTheTypeTable)
{
    VoiceModelManager* models = VoiceModelManager::GetInstance();
    ASSERT_NE(models, nullptr);
    ASSERT_EQ(models->GetNumVoiceModels(), ExpectedModels());
    EXPECT_EQ(host->GetSharedMem()->voiceModelTypes[0], 0u) << "Off";
    for (const Entry& e : kVoiceModels)
    {
        SCOPED_TRACE(e.name);
        VoiceModelBase* model = models->GetVoiceModel(e.index);
        EXPECT_EQ(static_cast<int>(model->GetVoiceModelType()), e.type);
        EXPECT_STREQ(model->GetVoiceModelName(), e.name);
        if (ModelsFirst())
            EXPECT_EQ(host->GetSharedMem()->voiceModelTypes[e.index], static_cast<uint32_t>(e.type));
    }
}

TEST_F(M27350Registrations, EffectAlgorithmsFollowTheStoredSoundOrder)
{
    EffectAlgorithmManager& effects = EffectAlgorithmManager::GetInstance();
    ASSERT_EQ(effects.GetNumEffectAlgorithms(), 86);
    for (const Entry& e : kEffects)
    {
        SCOPED_TRACE(e.name);
        // Types do not follow from the index by one offset: indices 1 to 76 have type index + 2,
        // 77 to 84 have index + 3, and index 85 takes the 79 passed over between them. Tube
        // Pre-amp at 76 is therefore 78 and Vibrato at 77 is 80.
        EXPECT_EQ(static_cast<int>(effects.GetEffectAlgorithmType(e.index)), e.type);
        EXPECT_EQ(std::string(effects.GetEffectAlgorithmNameOrEmpty(e.index)), e.name);
        if (EffectsFirst())
            EXPECT_EQ(host->GetSharedMem()->effectAlgorithmTypes[e.index], static_cast<uint32_t>(e.type));
        // Valve Drive, the last entry, is the one algorithm flagged internal.
        EXPECT_EQ(effects.IsInternalOnly(e.index), e.index == 85);
    }
}

TEST_F(M27350Registrations, ASecondRunChangesNothing)
{
    // SetUp has registered already, so this call is at least the second in the process and must
    // add no duplicates.
    RegisterVoiceModelsAndEffects();
    EXPECT_EQ(VoiceModelManager::GetInstance()->GetNumVoiceModels(), ExpectedModels());
    EXPECT_EQ(EffectAlgorithmManager::GetInstance().GetNumEffectAlgorithms(), 86);
}
} // namespace RegistrationsTestImpl
} // namespace Quorvane::M27350
