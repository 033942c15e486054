#pragma once

// Data roots for the ZR-1 model built from the sample bank's combo-organ test
// files, and the model's data loaded into a PCM heap over the current host's
// pool and let go again before that pool is unmapped.

#include "Bank/PCM/SampleBankBase.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "SubRate/Components/ComboOrganToneGenerator/tests/support/ComboOrganComponentTestSupport.h"
#include "SubRate/VoiceModels/ComboCompact/VoiceModelComboCompact.h"
#include "Util/DynamicHeap.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace Quorvane::Testing
{
enum class ZR1DataVariant
{
    Complete,         // cards, vibrato wave, key contacts
    EmptyKeyContacts, // an empty "KeyContacts" folder
    NoC8,             // a card folder without C8.wav
    Nothing,          // an empty data root
};

// The data root of a variant, made once per process.
inline std::string ZR1DataRoot(ZR1DataVariant variant)
{
    namespace fs = std::filesystem;
    static const std::unique_ptr<TemporaryFolder> folder = []
    {
        auto made = std::make_unique<TemporaryFolder>("zr1-data");
        const auto make = [&](const char* name, const char* cards, bool vibrato, const char* contacts)
        {
            const fs::path organ = fs::path(made->Path()) / name / "ComboOrgan" / "ComboCompact";
            fs::create_directories(organ);
            if (cards != nullptr)
                fs::copy(ComboOrganTestFile(cards), organ / "ToneGenerator", fs::copy_options::recursive);
            if (vibrato)
            {
                fs::create_directories(organ / "Vibrato");
                fs::copy_file(ComboOrganTestFile("sample/vibrato.wav"), organ / "Vibrato" / "Vibrato1.wav");
            }
            if (contacts != nullptr)
                fs::copy(ComboOrganTestFile(contacts), organ / "KeyContacts", fs::copy_options::recursive);
            else
                fs::create_directories(organ / "KeyContacts");
        };
        make("complete", "tonegen/zr1", true, "keypick");
        make("empty-contacts", "tonegen/zr1", true, nullptr);
        make("no-c8", "tonegen/zr1-no-c8", true, "keypick");
        fs::create_directories(fs::path(made->Path()) / "nothing");
        return made;
    }();
    const char* names[] = {"complete", "empty-contacts", "no-c8", "nothing"};
    return folder->File(names[static_cast<int>(variant)]);
}

// Gives the PCM back while the pool is still mapped.
inline void UnloadZR1Data()
{
    SampleBankBase::SetFallbackDataRoot(ZR1DataRoot(ZR1DataVariant::Nothing));
    if (VoiceModelComboCompact* model = VoiceModelComboCompact::GetInstanceWithoutCreating())
        model->LoadVoiceModelData();
}
// Loads the model's data from a variant's root; the PCM heap is put over the
// current host's pool first, once what was loaded before is given back.
// Unload before that host goes.
inline bool LoadZR1Data(ZR1DataVariant variant)
{
    const DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    EXPECT_NE(host, nullptr);
    if (host == nullptr)
        return false;
    UnloadZR1Data();
    PcmDynamicHeap::GetInstance()->Initialize(host->GetPcmPool(), 16 << 20);
    SampleBankBase::SetFallbackDataRoot(ZR1DataRoot(variant));
    return VoiceModelComboCompact::GetInstance()->LoadVoiceModelData();
}

} // namespace Quorvane::Testing
