#pragma once

#include <cstdint>
#include <string>

#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{

// The range and normalisation of the modulation intensity of one
// modulatable descriptor. An intensity may span the target's whole
// modulation range in either direction; N() maps the target's full scale
// onto 2^30.
class ModulationIntensityParameterDescriptor : public IntParameterDescriptor
{
  public:
    ModulationIntensityParameterDescriptor(const IntParameterDescriptor* target,
                                           const ParameterTextConverter* textConverter = nullptr,
                                           const ParameterStorageConverter* storageConverter = nullptr);

    // Re-reads the target's modulation range and tells the listeners.
    void Refresh();

    int GetMinValue() const override { return mMinValue; }
    int GetMaxValue() const override { return mMaxValue; }
    std::string GetUnitText() const override;
    int GetCoarseChangeMultiplier() const override;

    // x in target units (or an intensity) to Q30 of the full scale, saturated.
    int32_t NormalizeQ30(int64_t x) const;

    const IntParameterDescriptor* GetTargetDescriptor() const { return mTarget; }
    uint32_t GetFullScale() const { return mFullScale; }
    int32_t GetShift() const { return mShift; }
    int32_t GetMultiplier() const { return mMultiplier; }
    int32_t GetNormalizedMin() const { return mNormalizedMin; }
    int32_t GetNormalizedMax() const { return mNormalizedMax; }

  private:
    int32_t mMinValue = 0;
    int32_t mMaxValue = 0;
    const IntParameterDescriptor* mTarget;
    uint32_t mFullScale = 0;
    int32_t mShift = 0;
    int32_t mMultiplier = 0;
    int32_t mNormalizedMin = 0;
    int32_t mNormalizedMax = 0;
    std::string mNameString;
};

} // namespace Quorvane
