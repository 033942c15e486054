#pragma once

#include "SubRate/VoiceModels/VoiceModelBase.h"

namespace Quorvane::M27350
{
// The product's voice models in registration order: the order decides every
// voice-model index after "Off" (index 0). A model that needs data is only
// registered when its data loads; the next one then takes its index.
struct VoiceModelRegistration
{
    VoiceModelBase* (*instance)();
    VoiceModelType type;
    const char* name;
    bool (*loadData)(VoiceModelBase*); // null: no data to load
};
extern const VoiceModelRegistration kVoiceModelRegistrations[];
extern const int kNumVoiceModelRegistrations;

// Registers the voice models, then every effect algorithm (their table is
// the effect framework's, in the stored-sound order).
void RegisterVoiceModelsAndEffects();
} // namespace Quorvane::M27350
