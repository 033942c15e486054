/*
 * Turns one level parameter into the 16-bit value the DSP reads, and copies that parameter to and
 * from the protocol message. The constructor registers it, Store and Recall move it as a
 * percentage, and ProcessSubRate writes its modulated value to the block.
 */
#include "SubRate/Components/ComboOrganBackgroundNoise/ComboOrganBackgroundNoise.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParamUtil.h"

namespace Quorvane
{
ComboOrganBackgroundNoise::ComboOrganBackgroundNoise(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mLevel, "Level", &*PercentParameterDescriptor::UnsignedInstance, ParameterValue(0),
                      Enabled);
}

ComboOrganBackgroundNoise::~ComboOrganBackgroundNoise()
{
    // mLevel is a member and dies right after this body, so it leaves the child list before the
    // base destructor runs.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ComboOrganBackgroundNoise::Store(TavuProtocolMessage::ComboOrganBackgroundNoise& message) const
{
    mLevel.StoreParameter(message.mutable_level_percent());
}

void ComboOrganBackgroundNoise::Recall(const TavuProtocolMessage::ComboOrganBackgroundNoise& message)
{
    mLevel.RecallParameter(message.level_percent());
}

void ComboOrganBackgroundNoise::ProcessSubRate(const ModulationSourceData* data,
                                               ComboOrganBackgroundNoiseSubRateParams* /*state*/,
                                               ComboOrganBackgroundNoiseAudioRateParams* block) const
{
    // The narrowing relies on full scale arriving as 32767: a Q15 value of 32768 would not fit in
    // 16 bits. 50 percent gives 16384.
    block->level = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mLevel.GetValueWithModulationsNormalizedQ30(data)));
}
} // namespace Quorvane
