#pragma once

// The slice against the DSP stand-in (DspSliceFixture) with the shared test
// voice models registered and a platform root of its own.

#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/VoiceModels/tests/support/DspSliceFixture.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceModel.h"

#include <string>

namespace Quorvane::Testing
{
class VoicesWithDspFixture : public DspSliceFixture
{
  protected:
    explicit VoicesWithDspFixture(std::string performanceName) : DspSliceFixture(std::move(performanceName))
    {
    }

    void SetUp() override
    {
        ASSERT_NE(VoiceModelManager::GetInstance(), nullptr);
        models = &SharedTestModels::Get();
        StartSlice();
    }

    const SharedTestModels* models = nullptr;
    TempPlatformRoot root;
};
} // namespace Quorvane::Testing
