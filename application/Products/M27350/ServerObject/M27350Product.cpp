#include "M27350Product.h"

#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "M27350MainOutput.h"
#include "M27350PanelApps.h"
#include "M27350Registrations.h"
#include "M27350RootObject.h"
#include "M27350SceneSection.h"
#include "SystemServices/BootMode.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "application/Products/Tinsa/TinsaPanel.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace Quorvane::M27350
{
const char* const Product::kPanelAppNames[kNumPanelApps] = {"Main product", "Proto1 Test", "TINSA", "DIAG"};

std::string Product::GetPanelAppName(int index) const
{
    return index >= 0 && index < kNumPanelApps ? kPanelAppNames[index] : std::string();
}

ProductPanelBase* Product::CreatePanelApp(int index)
{
    switch (index)
    {
    case 0:
        return new M27350Panel;
    case 1:
        return new Proto1Test::Proto1TestPanel;
    case 2:
        return new Tinsa::MainProduct::TinsaPanel;
    case 3:
        return new Diag::DiagPanel;
    default:
        return nullptr;
    }
}

int Product::KeyboardTypeForMember(unsigned memberId, int current)
{
    switch (memberId)
    {
    case 5:
        return 2; // "LS/RC 61"
    case 14:
        return 3; // "LS/RC 73/88"
    default:
        return current;
    }
}

void Product::Initialize()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine != nullptr && !engine->GetDataRoot().empty())
    {
        mDataFolder = engine->GetDataRoot() + "/" + kDataFolderName;
        std::filesystem::create_directories(mDataFolder);
        SetMemberIdFilePath(mDataFolder + "/MemberID");
    }

    SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    if (preferences != nullptr)
    {
        auto set = [](Object& parameter, int value)
        { parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false); };
        set(preferences->GetMidiClockSource(), 3);
        set(preferences->GetConvertPosition(), 0);
        IntParameter& keyboardType = preferences->GetDebugSettings().GetKeyboardType();
        mSavedKeyboardType = KeyboardTypeForMember(GetMemberId(), keyboardType.GetInt());
        set(keyboardType, mSavedKeyboardType);
        set(preferences->GetDebugSettings().GetKeyContactIntervalBias(), 3);
        preferences->SetUseExtraDynamicsTable(true);
    }

    RegisterVoiceModelsAndEffects();
}

void Product::UpdateProductParameters()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (auto* root = engine != nullptr ? dynamic_cast<RootObject*>(engine->GetRootObject()) : nullptr)
        root->UpdateAllSections();
}

uint64_t Product::GetPreloadPerformancesSizeBytes() const
{
    if (BootMode::IsDiagnosticMode())
        return 0;
    return static_cast<uint64_t>(SceneSection::kNumScenes) * kPreloadBytesPerScene;
}

void Product::SetInitialPanelApp()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr)
        return;
    PanelEventManager* panel = PanelEventManager::GetInstanceWithoutCreating();
    if (BootMode::GetBootModeName() == "factory-reset" && panel != nullptr)
    {
        // The panel answers the request with the switch's state; only a
        // switch reported pressed wipes the user's sounds, and a panel that
        // never answers does not hold the start up.
        panel->RequestSwitchStatus(kFactoryResetSwitch);
        for (int waited = 0; panel->GetFirstSwitchId() < 0 && waited < kFactoryResetWaitMs;
             waited += kFactoryResetPollMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kFactoryResetPollMs));
        if (panel->GetFirstSwitchId() == kFactoryResetSwitch &&
            panel->GetSwitchStateManager().IsPressed(kFactoryResetSwitch))
        {
            engine->FactoryReset();
            std::this_thread::sleep_for(std::chrono::milliseconds(kFactoryResetSettleMs));
        }
    }
    if (auto* root = dynamic_cast<RootObject*>(engine->GetRootObject()))
        root->SetInitialPanelApp();
}

void Product::FactoryResetAboutToStart()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    if (preferences != nullptr)
        mSavedKeyboardType = preferences->GetDebugSettings().GetKeyboardType().GetInt();
}

void Product::FactoryResetEnded()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    if (preferences != nullptr)
        preferences->GetDebugSettings().GetKeyboardType().SetValue(ParameterValue(mSavedKeyboardType),
                                                                   Object::ChangeTypeInternal, false);
}

ServerObject* Product::CreateRootObject()
{
    return new RootObject(this);
}

ServerObject* Product::CreateMainOutput()
{
    // The valve drive's file lives in the product's data folder.
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr || engine->GetDataRoot().empty())
        return new MainOutput;
    return new MainOutput(engine->GetDataRoot() + "/" + kDataFolderName);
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
