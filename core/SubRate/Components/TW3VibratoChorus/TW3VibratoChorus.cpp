/*
 * Turns the vibrato/chorus parameters into the gains, phase increment and three depth coefficients
 * that the audio-rate code reads. The constructor registers the parameters as children, and a
 * change of Mode switches which of them are enabled. In each step the caller obtains the manual
 * enables, from ProcessManualEnableParams or from its own source, and hands them to
 * ProcessSubRate. That method replays the words kept in the state when its inputs have not moved,
 * and otherwise works them out from a preset row or the custom values. Initialize has to clear the
 * state before the first step.
 */
#include "SubRate/Components/TW3VibratoChorus/TW3VibratoChorus.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/StringListParameterDescriptor.h"

#include <algorithm>

namespace Quorvane
{
namespace TW3VibratoChorusImpl
{
using VibratoMessage = TavuProtocolMessage::TW3VibratoChorus;

// The order follows enum Mode, because the code compares the parameter's index with ModeCustom.
constexpr StringListTable<VibratoMessage::Mode, int, 2> kModeList{{"Preset", "Custom"}};
// The order must match both enum Preset and the rows of kPresets, which is indexed by the same
// number.
constexpr StringListTable<VibratoMessage::Preset, int, 6> kPresetList{{"V1", "C1", "V2", "C2", "V3", "C3"}};

// A mixQ14 of 16384 is a full direct share and 0 is none. A depthQ16 of 65536 is full depth, so
// 55050 is 84 percent, the same as kDefaultCustomDepth.
struct PresetEntry
{
    uint16_t mixQ14;
    int32_t depthQ16;
};
constexpr PresetEntry kPresets[TW3VibratoChorus::NumPresets] = {
    {0, 18350}, {16384, 18350}, {0, 36700}, {16384, 36700}, {0, 55050}, {16384, 55050}};

// The last row repeats so that a depth of 65536 reads inside the table.
constexpr int16_t kDepthCoefficients[6][3] = {{0, 0, 0},
                                              {-1967, -984, 2560},
                                              {-2622, -1475, 5120},
                                              {-3933, -2950, 9728},
                                              {-5243, -4916, 15360},
                                              {-5243, -4916, 15360}};

// Parameters are registered with this object's address, so it is a static that is built on first
// use and outlives the call.
const BalanceParameterDescriptor& CustomMixDescriptor()
{
    static const BalanceParameterDescriptor instance("TW-3 Vibrato Custom Mix", 'V', 'C', true);
    return instance;
}

// (x * scale + 2^29) >> 30, the bias one less below zero.
int32_t ScaleQ30Rounded(int32_t x, int64_t scale)
{
    // The product needs 64 bits: a full-scale 2^30 times 65536 is 2^46. The smaller bias below
    // zero makes exact halves round away from zero on both sides, so -2^29 gives -1 just as 2^29
    // gives 1.
    const int64_t product = static_cast<int64_t>(x) * scale;
    return static_cast<int32_t>((product + (product >= 0 ? (1LL << 29) : (1LL << 29) - 1)) >> 30);
}

} // namespace TW3VibratoChorusImpl

// The count passed here repeats the size of kModeList, so the two have to change together. The
// same holds for the preset descriptor and kPresetList.
TW3VibratoChorus::ModeParameterDescriptor::ModeParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Vibrato Chorus Mode",
                                         TW3VibratoChorusImpl::kModeList.GetNames(), 2,
                                         &TW3VibratoChorusImpl::kModeList, true)
{
}

TW3VibratoChorus::PresetParameterDescriptor::PresetParameterDescriptor()
    : FixedStringListParameterDescriptor("TW-3 Vibrato Chorus Preset",
                                         TW3VibratoChorusImpl::kPresetList.GetNames(), 6,
                                         &TW3VibratoChorusImpl::kPresetList, true)
{
}

const TW3VibratoChorus::ModeParameterDescriptor& TW3VibratoChorus::GetModeDescriptor()
{
    static const ModeParameterDescriptor instance;
    return instance;
}

const TW3VibratoChorus::PresetParameterDescriptor& TW3VibratoChorus::GetPresetDescriptor()
{
    static const PresetParameterDescriptor instance;
    return instance;
}

// The switch receives the address of its mode parameter, so modulationMode must stay declared
// before enable in the struct. Registration later replaces the names when the object has its own
// switches.
TW3VibratoChorus::ManualEnableParams::ManualEnableParams()
    : modulationMode("Enable Modulation Mode (unused)"), enable(&modulationMode)
{
    enable.SetNameInternal("SwitchParameterWithModulationMode");
}

// ServerObject is a virtual base, so the name given here takes effect only when this is the most
// derived class. The order of the registrations fixes the child indices: Trim is child 4 with
// manual switches and child 0 without them.
TW3VibratoChorus::TW3VibratoChorus(const char* name, ManualEnableMode mode)
    : ServerObject(name), mManualEnableMode(mode)
{
    namespace Impl = TW3VibratoChorusImpl;
    const ParameterDescriptor* switchMode = &SwitchModulationModeParameterDescriptor::Instance;
    if (HasManualSwitches())
    {
        RegisterParameter(mLower.enable, "Lower On/Off", &BoolParameterDescriptor::ModulatableInstance,
                          ParameterValue(0), Enabled);
        RegisterParameter(mLower.modulationMode, "Lower On/Off Modulation Mode", switchMode,
                          ParameterValue(0), Enabled);
        RegisterParameter(mUpper.enable, "Upper On/Off", &BoolParameterDescriptor::ModulatableInstance,
                          ParameterValue(0), Enabled);
        RegisterParameter(mUpper.modulationMode, "Upper On/Off Modulation Mode", switchMode,
                          ParameterValue(0), Enabled);
    }
    const ParameterDescriptor* percent = &PercentParameterDescriptor::UnsignedInstance;
    RegisterParameter(mTrim, "Trim", percent, ParameterValue(100), Enabled);
    RegisterParameter(mMode, "Mode", &GetModeDescriptor(), ParameterValue(ModePreset), Enabled);
    RegisterParameter(mPreset, "Preset", &GetPresetDescriptor(), ParameterValue(PresetC3), Enabled);
    RegisterParameter(mCustomMix, "Custom Mix", &Impl::CustomMixDescriptor(),
                      ParameterValue(kDefaultCustomMix), Enabled);
    RegisterParameter(mCustomDepth, "Custom Depth", percent, ParameterValue(kDefaultCustomDepth), Enabled);
    RegisterParameter(mCustomSpeed, "Custom Speed", &*EffectOwnLfoParameterDescriptors::LfoFrequencyInstance,
                      ParameterValue(kDefaultCustomSpeed), Enabled);
    // Registration leaves every parameter enabled, so the custom ones have to be switched off here
    // to fit the initial preset mode.
    UpdateParamEnables();
}

TW3VibratoChorus::~TW3VibratoChorus()
{
    // The children are members of this object and are destroyed right after this body, so they
    // leave the child list first.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Trim is left out because both modes use it.
void TW3VibratoChorus::UpdateParamEnables()
{
    const bool custom = mMode.GetInt() == ModeCustom;
    mPreset.SetEnabled(!custom);
    mCustomMix.SetEnabled(custom);
    mCustomDepth.SetEnabled(custom);
    mCustomSpeed.SetEnabled(custom);
}

void TW3VibratoChorus::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mMode)
        UpdateParamEnables();
}

// The custom fields are written in preset mode as well, so the custom settings are not lost while
// a preset is selected. Without manual switches the two enable fields stay unset.
void TW3VibratoChorus::Store(TavuProtocolMessage::TW3VibratoChorus& message) const
{
    if (HasManualSwitches())
    {
        mLower.enable.StoreCommon(message.mutable_lower_enable());
        mUpper.enable.StoreCommon(message.mutable_upper_enable());
    }
    mTrim.StoreParameter(message.mutable_trim_percent());
    mMode.StoreParameter(message.mutable_mode());
    mPreset.StoreParameter(message.mutable_preset());
    mCustomMix.StoreParameter(message.mutable_custom_mix_percent());
    mCustomDepth.StoreParameter(message.mutable_custom_depth_percent());
    mCustomSpeed.StoreParameter(message.mutable_custom_speed_hz());
}

void TW3VibratoChorus::Recall(const TavuProtocolMessage::TW3VibratoChorus& message)
{
    if (HasManualSwitches())
    {
        mLower.enable.RecallCommon(message.lower_enable());
        mUpper.enable.RecallCommon(message.upper_enable());
    }
    mTrim.RecallParameter(message.trim_percent());
    mMode.RecallParameter(message.mode());
    mPreset.RecallParameter(message.preset());
    // Compared by address. A blank message built elsewhere reaches the same defaults through the
    // has_ tests below.
    const bool empty = &message == &TavuProtocolMessage::TW3VibratoChorus::default_instance();
    // An absent custom field takes its default, such as 84 for the depth, and is not read as an
    // empty message.
    if (empty || !message.has_custom_mix_percent())
        SetWithoutModulations(mCustomMix, ParameterValue(kDefaultCustomMix));
    else
        mCustomMix.RecallParameter(message.custom_mix_percent());
    if (empty || !message.has_custom_depth_percent())
        SetWithoutModulations(mCustomDepth, ParameterValue(kDefaultCustomDepth));
    else
        mCustomDepth.RecallParameter(message.custom_depth_percent());
    if (empty || !message.has_custom_speed_hz())
        SetWithoutModulations(mCustomSpeed, ParameterValue(kDefaultCustomSpeed));
    else
        mCustomSpeed.RecallParameter(message.custom_speed_hz());
}

// Clears the remembered inputs together with the words that belong to them. The block is left
// alone, since ProcessSubRate fills it.
void TW3VibratoChorus::Initialize(const ModulationSourceData* /*data*/, TW3VibratoChorusSubRateParams* state,
                                  TW3VibratoChorusAudioRateParams* /*block*/) const
{
    *state = TW3VibratoChorusSubRateParams{};
}

TW3VibratoChorus::ManualEnableState
TW3VibratoChorus::ProcessManualEnableParams(const ModulationSourceData* data,
                                            TW3VibratoChorusSubRateParams* state) const
{
    // Reduces each switch to exactly 0 or 1, the form in which the enables are compared as cached
    // inputs.
    return ManualEnableState{
        static_cast<uint8_t>(mLower.enable.GetSwitchValueWithModulations(data, state->lower) != 0 ? 1 : 0),
        static_cast<uint8_t>(mUpper.enable.GetSwitchValueWithModulations(data, state->upper) != 0 ? 1 : 0)};
}

void TW3VibratoChorus::ProcessSubRate(const ModulationSourceData* data, TW3VibratoChorusSubRateParams* state,
                                      TW3VibratoChorusAudioRateParams* block, ManualEnableState enables) const
{
    namespace Impl = TW3VibratoChorusImpl;
    // The values listed below are the unmodulated ones and would not show a modulation moving, so
    // the cache is also told whether any parameter is routed. Whatever else comes to influence the
    // block must join this list, and the size of UnroutedInputs<8> must grow with it.
    const bool routed = AnyRouted(mMode, mCustomMix, mCustomDepth, mCustomSpeed, mPreset, mTrim);
    if (state->inputs.Unchanged(routed, {mMode.GetInt(), mCustomMix.GetValueNormalizedQ30(),
                                         mCustomDepth.GetValueNormalizedQ30(), mCustomSpeed.GetInt(),
                                         mPreset.GetInt(), mTrim.GetValueNormalizedQ30(), enables.lower,
                                         enables.upper}))
    {
        *block = state->words;
        return;
    }
    uint16_t mix;
    int32_t depth;
    if (mMode.GetValueWithModulations(data) == ModeCustom)
    {
        const int32_t q30 = mCustomMix.GetValueWithModulationsNormalizedQ30(data);
        // Q30 to Q14 with rounding: 2^30 becomes 16384.
        mix = static_cast<uint16_t>((q30 + (q30 >= 0 ? 0x8000 : 0x7FFF)) >> 16);
        depth = Impl::ScaleQ30Rounded(mCustomDepth.GetValueWithModulationsNormalizedQ30(data), 65536);
        const float speed = static_cast<float>(mCustomSpeed.GetValueWithModulationsQ14(data));
        // The speed counts thousandths of a hertz, here in Q14. The factor 2^18 / 48000000
        // completes the 2^32 of one cycle and divides by 48000 samples and by 1000. The default
        // 6910 gives 618296, equal to kPresetPhaseIncrement.
        block->phaseIncrement = static_cast<int32_t>(static_cast<double>(speed) * (262144.0 / 48000000.0));
    }
    else
    {
        // Modulation may push the index past either end, and it is used to read kPresets.
        const int index = std::clamp(mPreset.GetValueWithModulations(data), 0, NumPresets - 1);
        mix = Impl::kPresets[index].mixQ14;
        depth = Impl::kPresets[index].depthQ16;
        block->phaseIncrement = kPresetPhaseIncrement;
    }

    // Full trim is 10240, which is 1.25 times the 8192 of a manual that is off.
    const uint16_t trim =
        static_cast<uint16_t>(Impl::ScaleQ30Rounded(mTrim.GetValueWithModulationsNormalizedQ30(data), 10240));
    const uint16_t direct =
        static_cast<uint16_t>((static_cast<int32_t>(trim) * static_cast<int32_t>(mix)) >> 14);
    // The scanner level drops as the direct level rises. With full trim and a chorus preset,
    // direct is 10240 and scanner is 10240 - 2300 = 7940; with a vibrato preset, direct is 0 and
    // scanner stays 10240.
    const uint16_t scanner = static_cast<uint16_t>(trim - ((7360 * static_cast<int32_t>(direct)) >> 15));
    // A manual that is off gets a fixed direct level of 8192 and no scanner signal, so neither
    // trim nor mix affects it.
    block->lowerScanner = static_cast<int16_t>(enables.lower != 0 ? scanner : 0);
    block->lowerDirect = static_cast<int16_t>(enables.lower != 0 ? direct : 8192);
    block->upperScanner = static_cast<int16_t>(enables.upper != 0 ? scanner : 0);
    block->upperDirect = static_cast<int16_t>(enables.upper != 0 ? direct : 8192);

    // A modulated depth beyond the table stays on its last row.
    depth = std::clamp(depth, 0, 65536);
    // Each table row covers 16384 of depth. For V1, 18350 gives row 1 and remainder 1966. A depth
    // of 65536 gives row 4 and remainder 0, with row 5 read as the upper neighbour.
    const int row = depth >> 14;
    const int remainder = depth & 0x3FFF;
    for (int i = 0; i < 3; ++i)
    {
        const int from = Impl::kDepthCoefficients[row][i];
        const int to = Impl::kDepthCoefficients[row + 1][i];
        // The shift rounds down, also below zero: for V1 the first value is -1967 + (-655 * 1966
        // >> 14) = -1967 - 79 = -2046.
        block->depthCoefficients[i] = static_cast<int16_t>(from + (((to - from) * remainder) >> 14));
    }
    block->padding18[0] = 0;
    block->padding18[1] = 0;
    // Has to come after the last write to the block, because the early return above hands out this
    // copy unaltered.
    state->words = *block;
}
} // namespace Quorvane
