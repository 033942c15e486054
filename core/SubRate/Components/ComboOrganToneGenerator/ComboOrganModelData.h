#pragma once

#include "Bank/PCM/ComboOrganKeyContactData.h"
#include "Bank/PCM/ComboOrganWaveData.h"

namespace Quorvane
{
enum class ComboOrganModel : int
{
    ComboCompact = 0,
    JexBelvontaine = 1,
};

// The recorded data of one combo-organ voice model, as its patches'
// components read it. The model fills it on the start-up thread before any
// of its patches exists and clears it only once they are gone; the
// sub-rate thread only reads it. Null members: that data did not load.
struct ComboOrganModelData
{
    const ComboOrganWaveDataBase* waveData = nullptr;
    const ComboOrganSample<short>* vibratoWave = nullptr;
    const ComboOrganKeyContactData* keyContacts = nullptr;

    static ComboOrganModelData& Get(ComboOrganModel model);
};
} // namespace Quorvane
