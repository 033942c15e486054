#pragma once

// What the combo-organ component tests share: the DSP windows with the PCM
// heap over the PCM pool (so offsets are those the DSP reads), the card and
// sample files the sample bank's Python script writes, and a modulation
// route of fixed size.

#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganModelData.h"
#include "SubRate/VoiceModels/tests/support/FixedShareRoute.h"
#include "Util/DynamicHeap.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace Quorvane::Testing
{
class ComboOrganPcmEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        platform = std::make_unique<TempPlatformRoot>();
        ::testing::internal::CaptureStdout();
        host = std::make_unique<DspSharedMemHostInterface>();
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(host->IsMapped());
        PcmDynamicHeap* heap = PcmDynamicHeap::GetInstance();
        if (!heap->IsInitialized())
            heap->Initialize(host->GetPcmPool(), 16 << 20);
    }
    void TearDown() override
    {
        ::testing::internal::CaptureStdout();
        host.reset();
        ::testing::internal::GetCapturedStdout();
    }

    const uint8_t* PoolBase() const { return static_cast<const uint8_t*>(host->GetPcmPool()); }

    std::unique_ptr<TempPlatformRoot> platform;
    std::unique_ptr<DspSharedMemHostInterface> host;
};

// One environment per test process, whichever test files ask for it.
inline ComboOrganPcmEnvironment* SharedComboOrganPcmEnvironment()
{
    static auto* const environment = static_cast<ComboOrganPcmEnvironment*>(
        ::testing::AddGlobalTestEnvironment(new ComboOrganPcmEnvironment));
    return environment;
}

// The files of the sample bank's make_combo_wavs.py, written once per process.
inline std::string ComboOrganTestFile(const std::string& relative)
{
    static const std::unique_ptr<TemporaryFolder> folder = []
    {
        auto made = std::make_unique<TemporaryFolder>("combo-organ");
        const std::string command = std::string("'") + QUORVANE_PYTHON + "' '" + QUORVANE_COMBO_WAV_SCRIPT +
                                    "' '" + made->Path() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return made;
    }();
    return folder->File(relative);
}

// Fills one model's data for a test's scope and empties it again.
class ComboOrganModelDataScope
{
  public:
    ComboOrganModelDataScope(ComboOrganModel model, const ComboOrganModelData& data) : mModel(model)
    {
        ComboOrganModelData::Get(model) = data;
    }
    ~ComboOrganModelDataScope() { ComboOrganModelData::Get(mModel) = ComboOrganModelData{}; }
    ComboOrganModelDataScope(const ComboOrganModelDataScope&) = delete;
    ComboOrganModelDataScope& operator=(const ComboOrganModelDataScope&) = delete;

  private:
    ComboOrganModel mModel;
};

using ComboOrganRouteScope = FixedShareRouteScope;

// A model's cards and the key contacts of the test files, published as the
// model's data while it lives.
template <class Cards> class LoadedComboOrganData
{
  public:
    bool Load(ComboOrganModel model, const std::string& cardFolder)
    {
        if (!cards.Load(ComboOrganTestFile(cardFolder)) || !contacts.Load(ComboOrganTestFile("keypick")))
            return false;
        ComboOrganModelData data;
        data.waveData = &cards;
        data.keyContacts = &contacts;
        mScope = std::make_unique<ComboOrganModelDataScope>(model, data);
        return true;
    }

    // Where in the PCM pool the first clean key-on envelope lies: what a key
    // at contact level 0 always takes.
    std::ptrdiff_t CleanKeyOnEnvelopeOffset(const ComboOrganPcmEnvironment& environment) const
    {
        const auto& clean = contacts.GetCollection(ComboOrganKeyContactData::KeyOn)
                                .GetEnvelopes(ComboOrganKeyContactData::Collection::Clean)
                                .GetSample(0);
        return reinterpret_cast<const uint8_t*>(clean->GetData()) - environment.PoolBase();
    }

    Cards cards;
    ComboOrganKeyContactData contacts;

  private:
    std::unique_ptr<ComboOrganModelDataScope> mScope;
};

inline void SetComboOrganValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace Quorvane::Testing
