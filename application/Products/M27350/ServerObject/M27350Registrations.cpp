/*
 * Lists the voice models in a fixed order and feeds them to the voice model manager, then
 * registers the effect algorithms and installs the side-chain selectors. A table row holds
 * function pointers rather than objects, so this code fetches a model only when the registration
 * loop reaches its row.
 */
#include "M27350Registrations.h"

#include "Bank/EffectInputSignalSelector.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/VoiceModels/ComboCompact/VoiceModelComboCompact.h"
#include "SubRate/VoiceModels/JexBelvontaine/VoiceModelJexBelvontaine.h"
#include "SubRate/VoiceModels/PCM/VoiceModelPM1.h"
#include "SubRate/VoiceModels/QN1/VoiceModelQN1.h"
#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"
#include "SubRate/VoiceModels/TW3/VoiceModelTW3.h"
#include "SubRate/VoiceModels/VLD1/VoiceModelVLD1.h"

#include <iterator>

namespace Quorvane::M27350
{
namespace
{
template <class Model> VoiceModelBase* ModelInstance()
{
    return Model::GetInstance();
}
// For the models that need data (the combo organs).
template <class Model> bool LoadModelData(VoiceModelBase* model)
{
    // The downcast is valid only while a row names the same model class in its instance and its
    // load column.
    return static_cast<Model*>(model)->LoadVoiceModelData();
}
} // namespace

const VoiceModelRegistration kVoiceModelRegistrations[] = {
    {&ModelInstance<VoiceModelQN1>, 2, "QN-1 Analog Synthesizer", nullptr},
    {&ModelInstance<VoiceModelPM1>, 1, "PM-1 PCM Synthesizer", nullptr},
    {&ModelInstance<VoiceModelVLD1>, 5, "VLD-2 Premium Piano", nullptr},
    {&ModelInstance<VoiceModelRQ1>, 4, "RQ-1 LHT Electric Piano", nullptr},
    {&ModelInstance<VoiceModelTW3>, 3, "TW-3 Tonewheel Organ", nullptr},
    // Only with their recorded cards in the data root.
    {&ModelInstance<VoiceModelJexBelvontaine>, 8, "Jex Belvontaine Organ",
     &LoadModelData<VoiceModelJexBelvontaine>},
    {&ModelInstance<VoiceModelComboCompact>, 9, "ZR-1 Combo Organ", &LoadModelData<VoiceModelComboCompact>},
};
const int kNumVoiceModelRegistrations = static_cast<int>(std::size(kVoiceModelRegistrations));

void RegisterVoiceModelsAndEffects()
{
    // The registries' answers are not needed: a refused entry keeps no index.
    if (VoiceModelManager* models = VoiceModelManager::GetInstance())
    {
        for (const VoiceModelRegistration& entry : kVoiceModelRegistrations)
        {
            VoiceModelBase* model = entry.instance();
            // The tests run left to right: a null model never reaches its loader, and a row
            // without a loader skips the load. A failed load leaves the row out. If the sixth row
            // fails, the seventh takes voice-model index 6 instead of 7.
            if (model == nullptr || (entry.loadData != nullptr && !entry.loadData(model)))
                continue;
            models->RegisterNewVoiceModel(model);
        }
    }
    EffectAlgorithmRegistration::RegisterAll();
    // The effects' side-chain selectors offer the sound model's signals.
    EffectInputSignalSelector::Install();
}
} // namespace Quorvane::M27350
