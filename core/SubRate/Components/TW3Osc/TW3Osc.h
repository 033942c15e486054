#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/UnroutedInputs.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/TW3Manual/TW3ManualDrawbars.h"
#include "SubRate/Components/TW3Osc/TW3Osc.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class Voice;

// "Bright" or "Mellow": the voicing table a key takes at its trigger.
class DrawbarLevelCurveParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    DrawbarLevelCurveParameterDescriptor();
};

// "Clean" or "Dirty": how fast a key's contacts ramp.
class GateTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    GateTypeParameterDescriptor();
};

// In each voice's sub-rate area: the manual's decision for the voice.
struct TW3OscVoiceSubRateParams
{
    const int8_t* manualIndex;
    const uint8_t* keyNumber;
};

// The oscillator's slice of the patch block, read by the DSP; all Q15.
struct TW3OscPatchAudioRateParams
{
    int16_t lowerLevels[kTW3NumDrawbars];
    int16_t lowerSecondHarmonicSelect;
    int16_t lowerThirdHarmonicSelect;
    int16_t upperLevels[kTW3NumDrawbars];
    int16_t upperSecondHarmonicSelect;
    int16_t upperThirdHarmonicSelect;
};
static_assert(sizeof(TW3OscPatchAudioRateParams) == 44);
static_assert(offsetof(TW3OscPatchAudioRateParams, lowerLevels) == 0);
static_assert(offsetof(TW3OscPatchAudioRateParams, lowerSecondHarmonicSelect) == 18);
static_assert(offsetof(TW3OscPatchAudioRateParams, lowerThirdHarmonicSelect) == 20);
static_assert(offsetof(TW3OscPatchAudioRateParams, upperLevels) == 22);
static_assert(offsetof(TW3OscPatchAudioRateParams, upperSecondHarmonicSelect) == 40);
static_assert(offsetof(TW3OscPatchAudioRateParams, upperThirdHarmonicSelect) == 42);

// In the patch's sub-rate state: the percussion's outputs, or fallbacks
// until the patch points here.
struct TW3OscPatchSubRateParams
{
    const int8_t* percussionManualIndex;
    const uint8_t* percussionEnable;
    const uint8_t* percussionHarmonic; // 0 second, 1 third

    // Upper manual, off, second harmonic.
    void InitializeRouting();

    // Per manual whether a set is selected and its nine drawbars, then the
    // percussion's three outputs.
    static constexpr std::size_t kNumInputs = 2 * (1 + kTW3NumDrawbars) + 3;
    // The words of the last step and what they were worked out of.
    UnroutedInputs<kNumInputs> inputs{};
    TW3OscPatchAudioRateParams words{};
};

// One harmonic of a key: the wheel (0 to 78, MIDI note 36 + wheel) and its level.
struct TW3OscHarmonic
{
    uint8_t wheel;
    uint8_t unwritten1;
    uint16_t level;
};
static_assert(sizeof(TW3OscHarmonic) == 4);
static_assert(offsetof(TW3OscHarmonic, wheel) == 0);
static_assert(offsetof(TW3OscHarmonic, unwritten1) == 1);
static_assert(offsetof(TW3OscHarmonic, level) == 2);

// A key's record in its voice block (the model's 48 bytes from byte 32).
// Bytes 1, 3, 7, ..., 35 (each harmonic's second byte), 38-39 and 45-47 are
// never written.
struct TW3OscVoiceAudioRateParams
{
    int8_t manualIndex;
    uint8_t unwritten1;
    TW3OscHarmonic harmonics[kTW3NumDrawbars];
    uint8_t unwritten38[2];
    int32_t gateRampStep; // Q31 per sample: rising while held, falling after
    uint8_t gateTypeFactor;
    uint8_t unwritten45[3];
};
static_assert(sizeof(TW3OscVoiceAudioRateParams) == 48);
static_assert(offsetof(TW3OscVoiceAudioRateParams, manualIndex) == 0);
static_assert(offsetof(TW3OscVoiceAudioRateParams, unwritten1) == 1);
static_assert(offsetof(TW3OscVoiceAudioRateParams, harmonics) == 2);
static_assert(offsetof(TW3OscVoiceAudioRateParams, unwritten38) == 38);
static_assert(offsetof(TW3OscVoiceAudioRateParams, gateRampStep) == 40);
static_assert(offsetof(TW3OscVoiceAudioRateParams, gateTypeFactor) == 44);
static_assert(offsetof(TW3OscVoiceAudioRateParams, unwritten45) == 45);

// The patch's child "Oscillator": drawbar levels per manual on each
// processing step, and each key's wheels, levels and gate at its trigger.
class TW3Osc : public StorableServerObject<TavuProtocolMessage::TW3Osc, ServerObject, false>
{
  public:
    enum DrawbarLevelCurve
    {
        DrawbarLevelCurveBright = 0,
        DrawbarLevelCurveMellow = 1
    };
    enum GateType
    {
        GateTypeClean = 0,
        GateTypeDirty = 1
    };
    static constexpr int32_t kRiseStep = 112764317;    // about 2^31 / 19.04
    static constexpr int32_t kReleaseStep = -42426973; // about -2^31 / 50.62
    static constexpr int32_t kStealStep = -134251291;  // about -2^31 / 16.00
    static constexpr int kTopWheel = 78;
    // Wheel offsets of the harmonics from the key, in footage order.
    static constexpr int kWheelOffsets[kTW3NumDrawbars] = {-48, -29, -36, -24, -17, -12, -8, -5, 0};

    static const TW3DrawbarRegistration kLowerRegistrations[2];
    static const TW3DrawbarRegistration kUpperRegistrations[2];

    explicit TW3Osc(const char* name = "Oscillator");
    ~TW3Osc() override;

    void Store(TavuProtocolMessage::TW3Osc& message) const override;
    void Recall(const TavuProtocolMessage::TW3Osc& message) override;

    // Sub-rate thread, called by the organ patch.
    void InitializePatchSubRate(const ModulationSourceData* data, TW3OscPatchSubRateParams* patchState,
                                TW3OscPatchAudioRateParams* slice) const;
    void ProcessPatchSubRate(const ModulationSourceData* data, TW3OscPatchSubRateParams* patchState,
                             TW3OscPatchAudioRateParams* slice) const;
    void InitializeVoice(const Voice* voice, const TW3OscVoiceSubRateParams* voiceState,
                         TW3OscVoiceAudioRateParams* voiceSlice) const;
    void ReleaseVoice(const TW3OscVoiceSubRateParams* voiceState,
                      TW3OscVoiceAudioRateParams* voiceSlice) const;
    void StealVoice(const TW3OscVoiceSubRateParams* voiceState, TW3OscVoiceAudioRateParams* voiceSlice) const;

    static const DrawbarLevelCurveParameterDescriptor& GetDrawbarLevelCurveDescriptor();
    static const GateTypeParameterDescriptor& GetGateTypeDescriptor();

    TW3ManualDrawbars& GetLowerDrawbars() { return mLowerDrawbars; }
    TW3ManualDrawbars& GetUpperDrawbars() { return mUpperDrawbars; }
    IntParameter& GetDrawbarLevelCurve() { return mDrawbarLevelCurve; }
    IntParameter& GetGateType() { return mGateType; }

  private:
    void WriteManual(const ModulationSourceData* data, const TW3ManualDrawbars& drawbars, int manual,
                     const TW3OscPatchSubRateParams* patchState, int16_t* levels, int16_t* selects) const;

    TW3ManualDrawbars mLowerDrawbars;
    TW3ManualDrawbars mUpperDrawbars;
    IntParameter mDrawbarLevelCurve;
    IntParameter mGateType;
};
} // namespace Quorvane
