/*
 * Turns the drive stage's three parameters into the words the DSP reads for a voice. The direct
 * way reads all of them for each voice. For a list of voices, PrepareSubRate works the words out
 * once if no parameter is modulated, and the second ProcessSubRate copies them, or falls back to
 * the direct way. PrepareSubRate must therefore run before the voices of its list.
 */
#include "SubRate/Components/Driver/Driver.h"

#include "Parameter/ParamUtil.h"

#include <algorithm>

namespace Quorvane
{
// One descriptor serves both amounts, so drive and low boost share the range 0 to 100. It is built
// on first use.
const ScaledValueParameterDescriptor<1>& Driver::GetDriveBoostDescriptor()
{
    static const ScaledValueParameterDescriptor<1> descriptor("Driver Drive/Boost", 0.0f, 100.0f, nullptr,
                                                              true);
    return descriptor;
}

Driver::Driver(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mEnable, "Enable", &*BoolParameterDescriptor::ModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mDrive, "Drive", &GetDriveBoostDescriptor(), ParameterValue(50), Enabled);
    RegisterParameter(mLowBoost, "Low Boost", &GetDriveBoostDescriptor(), ParameterValue(50), Enabled);
    // The switch starts at 0, so this disables the two amounts that were just registered as
    // enabled.
    UpdateParamEnables();
}

Driver::~Driver() = default;

void Driver::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mEnable)
        UpdateParamEnables();
}

// Only marks the amounts as usable or not. Their values stay, and ProcessSubRate still writes them
// while the stage is off.
void Driver::UpdateParamEnables()
{
    const bool on = mEnable.GetInt() == 1;
    mDrive.SetEnabled(on);
    mLowBoost.SetEnabled(on);
}

void Driver::ProcessSubRate(const ModulationSourceData* data, DriverSubRateParams* /*sub*/,
                            DriverAudioRateParams* audio) const
{
    // Modulated, the switch is on when its value rounds to non-zero.
    const bool on = mEnable.GetValueWithModulations(data) != 0;
    audio->on = on ? 1 : 0;
    audio->driveQ15 = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mDrive.GetValueWithModulationsNormalizedQ30(data)));
    // The limit applies after conversion, so a setting of 100 gives 32440 here but 32767 for
    // drive.
    audio->lowBoostQ15 = static_cast<int16_t>(std::min<int>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mLowBoost.GetValueWithModulationsNormalizedQ30(data)),
        kMaxLowBoostQ15));
}

void Driver::PrepareSubRate(const ModulationSourceData* data, DriverListWords* words) const
{
    // A route is a child of its parameter and can make the value differ between voices, so a
    // single one rules out sharing. In that case words->audio is left as it was and must not be
    // read.
    words->shared = mEnable.GetNumChildObjectsUnlocked() == 0 && mDrive.GetNumChildObjectsUnlocked() == 0 &&
                    mLowBoost.GetNumChildObjectsUnlocked() == 0;
    if (words->shared)
        ProcessSubRate(data, nullptr, &words->audio);
}

void Driver::ProcessSubRate(const ModulationSourceData* data, const DriverListWords& words,
                            DriverSubRateParams* sub, DriverAudioRateParams* audio) const
{
    if (!words.shared)
    {
        ProcessSubRate(data, sub, audio);
        return;
    }
    // Field by field, so the reserved byte stays untouched just as on the direct way.
    audio->on = words.audio.on;
    audio->driveQ15 = words.audio.driveQ15;
    audio->lowBoostQ15 = words.audio.lowBoostQ15;
}

void Driver::Store(TavuProtocolMessage::Driver& message) const
{
    mEnable.StoreParameter(message.mutable_enable());
    mDrive.StoreParameter(message.mutable_drive());
    mLowBoost.StoreParameter(message.mutable_low_boost());
}

void Driver::Recall(const TavuProtocolMessage::Driver& message)
{
    mEnable.RecallParameter(message.enable());
    mDrive.RecallParameter(message.drive());
    mLowBoost.RecallParameter(message.low_boost());
}
} // namespace Quorvane
