/*
 * Takes the product's own processing out of the signal for a demo and puts it back afterwards.
 * InitializeDemoProductSettings stores the current states and then switches off;
 * RecallDemoProductSettings writes the stored states back, so it must come second, or the field
 * defaults would be written instead.
 */
#include "M27350DemoSongParams.h"

#include "Engine/Engine.h"
#include "M27350MainOutput.h"
#include "M27350MatrixControl.h"
#include "M27350Product.h"
#include "M27350RootObject.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Dynamics.h"

namespace Quorvane::M27350
{
DemoSongParams::DemoSongParams(RootObject* root, const std::string& internalFolder)
    : DemoSongPlayerParams("Demo Song", Product::kDataFolderName, internalFolder), mRoot(root)
{
}

DemoSongParams::~DemoSongParams()
{
    // The thread calls this class's hooks: it ends before they go.
    ShutDownPlayer();
}

MainOutput* DemoSongParams::GetMainOutput() const
{
    // Asking must not create an engine. The result is also null when the main output is of another
    // type, and callers then skip the output settings.
    Engine* engine = Engine::GetInstanceWithoutCreating();
    return engine != nullptr ? dynamic_cast<MainOutput*>(engine->GetMainOutput()) : nullptr;
}

void DemoSongParams::InitializeDemoProductSettings()
{
    if (MainOutput* output = GetMainOutput())
    {
        // Each state is read before its switch-off, otherwise the stored value would be off every
        // time.
        mSavedEQOn = output->GetMasterEQ().IsEnabledOn();
        output->SetEQEnable(false);
        mSavedValveDriveOn = output->GetValveDrive().GetEnableParameter().GetInt() != 0;
        output->SetValveEnable(false);
    }
    if (mRoot == nullptr)
        return;
    mSavedDynamicsOn = mRoot->GetDynamics().GetEnable().GetInt() != 0;
    mRoot->GetDynamics().SetDynamicsEnable(false);
    // The target is only stored here, not changed.
    mSavedMatrixTarget = mRoot->GetMatrixControl().GetTarget().GetInt();
}

void DemoSongParams::RecallDemoProductSettings()
{
    if (MainOutput* output = GetMainOutput())
    {
        output->SetEQEnable(mSavedEQOn);
        output->SetValveEnable(mSavedValveDriveOn);
    }
    if (mRoot == nullptr)
        return;
    mRoot->GetDynamics().SetDynamicsEnable(mSavedDynamicsOn);
    mRoot->GetMatrixControl().SetTarget(mSavedMatrixTarget);
}

void DemoSongParams::FinishProductDemoMode()
{
    if (mRoot != nullptr)
        mRoot->GetPanelMode().SetValue(ParameterValue(RootObject::kPanelModeNormal), ChangeTypeInternal,
                                       false);
}
} // namespace Quorvane::M27350
