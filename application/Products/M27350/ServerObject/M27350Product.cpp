#include "M27350Product.h"

#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "M27350MainOutput.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"

#include <algorithm>

namespace Quorvane::M27350
{
void Product::Initialize()
{
    // The voice models first, then the effects.
    if (VoiceModelManager* models = VoiceModelManager::GetInstance())
        models->RegisterNewVoiceModel(VoiceModelRQ1::GetInstance());
    EffectAlgorithmRegistration::RegisterAll();
}

ServerObject* Product::CreateMainOutput()
{
    // The valve drive's file lives in the product's data folder.
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr || engine->GetDataRoot().empty())
        return new MainOutput;
    return new MainOutput(engine->GetDataRoot() + "/M27350");
}

bool Product::GetDeviceInquiryResponse(uint8_t* payload) const
{
    if (payload == nullptr)
        return false;
    Engine* engine = Engine::GetInstanceWithoutCreating();
    const SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    const int channel = preferences != nullptr ? preferences->GetGlobalChannelIndex() : 0;
    const unsigned member = std::min(GetMemberId(), 16383u);
    const uint8_t reply[13] = {0x7E,
                               static_cast<uint8_t>(channel & 0xFF),
                               6,
                               2,
                               kManufacturerId,
                               kFamily & 0x7F,
                               kFamily >> 7,
                               static_cast<uint8_t>(member & 0x7F),
                               static_cast<uint8_t>(member >> 7),
                               1,
                               0,
                               1,
                               0};
    std::copy(reply, reply + 13, payload);
    return true;
}
} // namespace Quorvane::M27350
