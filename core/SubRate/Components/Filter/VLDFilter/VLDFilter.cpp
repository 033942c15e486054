/*
 * Turns the piano tone filter's cutoff, lid position and note-table value into one Q30 coefficient
 * per voice, and stores and recalls the cutoff. The coefficient is 1 - y squared, so it falls as
 * the filter opens.
 */
#include "SubRate/Components/Filter/VLDFilter/VLDFilter.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Storage/MessageOrDefault.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
VLDFilter::VLDFilter(const char* name) : ServerObject(name)
{
    RegisterParameter(mFilterCutoff, "Filter Cutoff", &*PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(100), Enabled);
}

VLDFilter::~VLDFilter()
{
    // Runs before mFilterCutoff is destroyed, so the children are removed while that member still
    // exists.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void VLDFilter::StoreVLDFilter(TavuProtocolMessage::VLDFilter& message) const
{
    mFilterCutoff.StoreParameter(message.mutable_filter_cutoff_percent());
}

void VLDFilter::RecallVLDFilter(const TavuProtocolMessage::VLDFilter& message)
{
    // An absent field recalls the message's default, 0 %.
    mFilterCutoff.RecallParameter(
        MessageOrDefault(message.has_filter_cutoff_percent(), message.filter_cutoff_percent()));
}

void VLDFilter::ProcessSubRate(const ModulationSourceData* data, VLDFilterAudioRateParams* out,
                               int32_t lidQ14, int32_t tableQ14) const
{
    const auto cutoffQ14 = static_cast<int16_t>(
        ShiftRightHalfAway(mFilterCutoff.GetValueWithModulationsNormalizedQ30(data), 16));
    // 0.6 + 0.4 x lid.
    const int64_t k = ((int64_t{lidQ14} * 6553) >> 14) + 9830;
    int64_t x = cutoffQ14 * k; // Q28
    // A positive table value moves x that fraction of the way to 1.0; a negative one shrinks it
    // towards 0.
    if (tableQ14 > 0)
        x += (((int64_t{1} << 28) - x) * tableQ14) >> 14;
    else
        x += (x * tableQ14) >> 14;
    // With cutoff and lid full and table 0, y is 32766 and the coefficient 131068, almost 0.
    const int64_t y = x >> 13; // Q15
    out->coefficientQ30 = static_cast<int32_t>((int64_t{1} << 30) - y * y);
}
} // namespace Quorvane
