/*
 * Holds two static slots; JexBelvontaine gets slot 1, any other model value slot 0.
 */
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganModelData.h"

namespace Quorvane
{
ComboOrganModelData& ComboOrganModelData::Get(ComboOrganModel model)
{
    static ComboOrganModelData models[2];
    return models[model == ComboOrganModel::JexBelvontaine ? 1 : 0];
}
} // namespace Quorvane
