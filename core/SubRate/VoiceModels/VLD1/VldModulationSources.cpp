/*
 * Reads the current output of one modulator record in the voice's piano state; without a voice the
 * value is 0.
 */
#include "SubRate/VoiceModels/VLD1/VldModulationSources.h"

#include "SubRate/Modulation/ModulationSource.h"

namespace Quorvane
{
int ModulationSourceVLD1VoiceOutput::GetValueQ14(const ModulationSourceData* data) const
{
    Voice* voice = data != nullptr ? data->GetVoice() : nullptr;
    if (voice == nullptr)
        return 0;
    return (VLD1VoiceSubRateParams::Of(voice)->*mRecord).outputValue;
}
} // namespace Quorvane
