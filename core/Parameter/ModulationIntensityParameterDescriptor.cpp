/*
 * Derives a symmetric intensity range and a fixed-point normalisation from another descriptor's
 * modulation limits. The constructor borrows the target's converters where none are given, then
 * calls Refresh. The results are cached, so Refresh must run again when the target's limits
 * change, and it notifies last so that listeners see the new values.
 */
#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Util/FixedPoint.h"

#include <bit>
#include <cstdlib>

namespace Quorvane
{

ModulationIntensityParameterDescriptor::ModulationIntensityParameterDescriptor(
    const IntParameterDescriptor* target, const ParameterTextConverter* textConverter,
    const ParameterStorageConverter* storageConverter)
    : IntParameterDescriptor("", textConverter != nullptr ? textConverter : target->GetTextConverter(),
                             storageConverter != nullptr ? storageConverter : target->GetStorageConverter()),
      mTarget(target), mNameString(std::string(target->GetName()) + " Modulation Intensity")
{
    // The base is built before mNameString exists, so the name can only be set here.
    SetName(mNameString.c_str());
    Refresh();
}

void ModulationIntensityParameterDescriptor::Refresh()
{
    const int64_t a = mTarget->GetMinValueForModulation();
    const int64_t b = mTarget->GetMaxValueForModulation();
    const uint64_t fullScale = static_cast<uint64_t>(std::max(std::llabs(a), std::llabs(b)));
    mFullScale = static_cast<uint32_t>(fullScale);
    if (fullScale == 0)
    {
        mShift = 0;
        mMultiplier = -1;
    }
    else
    {
        // The shift is log2 of the full scale rounded up, which keeps the multiplier within an
        // int32. Full scale 100 gives shift 7 and multiplier 1374389535, and 100 * 1374389535 /
        // 2^7 rounds to 2^30.
        mShift = fullScale < 2 ? 0 : 64 - std::countl_zero(fullScale - 1);
        mMultiplier = static_cast<int32_t>(((uint64_t(1) << (mShift + 30)) + fullScale / 2) / fullScale);
    }
    // Limits of -64 and 63 give a range of -127 to 127.
    mMinValue = SaturateToInt32(a - b);
    mMaxValue = SaturateToInt32(b - a);
    mNormalizedMin = NormalizeQ30(a);
    mNormalizedMax = NormalizeQ30(b);
    NotifyDescriptorChanged();
}

int32_t ModulationIntensityParameterDescriptor::NormalizeQ30(int64_t x) const
{
    return SaturateToInt32(ShiftRightHalfAway(x * mMultiplier, mShift));
}

std::string ModulationIntensityParameterDescriptor::GetUnitText() const
{
    return mTarget->GetUnitText();
}

int ModulationIntensityParameterDescriptor::GetCoarseChangeMultiplier() const
{
    return mTarget->GetCoarseChangeMultiplier();
}

} // namespace Quorvane
