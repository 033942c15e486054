/*
 * Runs a factory reset in the background when the trigger is written to 1, then selects the
 * performance that now sits in the slot of the one current before. The change handler silences the
 * engine and queues the work; the worker notes the slot, resets, reselects and reports. A guard in
 * the worker undoes what the handler switched off, on success and failure alike. Without an
 * earlier Initialize there is no list to look in, and the reset ends without a reselection.
 */
#include "ProductBase/SectionElements/FactoryResetParameters.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/PerformanceSelect.h"
#include "Engine/Engine.h"
#include "Object/SoundList.h"
#include "Parameter/ParameterDescriptor.h"
#include "ProductBase/ProductBase.h"
#include "SubRate/VoiceModels/VoicePool.h"

#include <cstdio>
#include <exception>

namespace Quorvane::ProductSectionElements
{
namespace
{
void FactoryResetIgnoreMidi(bool ignore)
{
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->SetIgnoreMidi(ignore);
}

// However the reset ends, MIDI comes back and the trigger can be written again.
class FactoryResetEndGuard
{
  public:
    explicit FactoryResetEndGuard(BoolParameter& trigger) : mTrigger(trigger) {}
    // The value returns to 0 before the parameter is enabled, so a leftover 1 does not show on an
    // enabled trigger.
    ~FactoryResetEndGuard()
    {
        mTrigger.SetValue(ParameterValue(0), Object::ChangeTypeInternal, false);
        mTrigger.SetEnabled(true);
        FactoryResetIgnoreMidi(false);
    }
    FactoryResetEndGuard(const FactoryResetEndGuard&) = delete;
    FactoryResetEndGuard& operator=(const FactoryResetEndGuard&) = delete;

  private:
    BoolParameter& mTrigger;
};
} // namespace

FactoryResetParameters::FactoryResetParameters() : ServerObject("Factory Reset")
{
    const ParameterDescriptor* onOff = &BoolParameterDescriptor::NonModulatableInstance;
    RegisterParameter(mTrigger, "Trigger", onOff, ParameterValue(0), Enabled);
    RegisterParameter(mProcessFinished, "Process Finished", onOff, ParameterValue(0), Disabled);
}

FactoryResetParameters::~FactoryResetParameters()
{
    // The parameters are members and die before the base class destructor runs, so they leave the
    // child list here.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void FactoryResetParameters::ResetConditions()
{
    mTrigger.SetValue(ParameterValue(0), ChangeTypeInternal, false);
    mProcessFinished.SetValue(ParameterValue(0), ChangeTypeInternal, false);
}

void FactoryResetParameters::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // A trigger that is still disabled belongs to a running reset, and a second write must not
    // queue another one.
    if (child != &mTrigger || mTrigger.GetInt() != 1 || !mTrigger.IsEnabled())
        return;
    mTrigger.SetEnabled(false);
    FactoryResetIgnoreMidi(true);
    VoicePool::mInstance.StealAllVoices();
    QueueBackgroundTask([this] { DoFactoryReset(); });
}

void FactoryResetParameters::RunEngineFactoryReset()
{
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->FactoryReset();
}

void FactoryResetParameters::QueueBackgroundTask(std::function<void()> task)
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    // Without an engine, or when the queue refuses the task, the work runs on the calling thread,
    // so the guard still gets to re-enable the trigger.
    if (engine == nullptr || !engine->GetBackgroundTaskQueue().Push(task, true))
        task();
}

void FactoryResetParameters::UpdateProductParameters()
{
    if (ProductBase* product = ProductBase::GetCurrent())
        product->UpdateProductParameters();
}

void FactoryResetParameters::DoFactoryReset()
{
    FactoryResetEndGuard guard(mTrigger);
    QDMServer* server = QDMServer::GetInstanceWithoutCreating();
    const long long row =
        server != nullptr ? server->GetCurrentPerformance().GetSelect().GetNativeValue() : 0;
    // The slot has to be read before the reset, which may give its performance another row id. -1
    // means there is nothing to reselect.
    const int position = mSoundList != nullptr && row != 0 ? mSoundList->GetIndexOfRowId(row) : -1;
    try
    {
        RunEngineFactoryReset();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "Factory Reset: the reset failed: %s\n", e.what());
        return;
    }
    catch (...)
    {
        std::fprintf(stderr, "Factory Reset: the reset failed\n");
        return;
    }
    SoundListBase::Item* item =
        position >= 0 && mSoundList != nullptr ? mSoundList->GetItem(position) : nullptr;
    if (item != nullptr)
    {
        // If slot 4 held row 20 and still does, the selection has no new value to take, so the
        // product parameters are refreshed directly. If slot 4 now holds row 35, row 35 is
        // selected.
        if (item->GetRowId() == row)
            UpdateProductParameters();
        else if (server != nullptr)
            server->GetCurrentPerformance().GetSelect().SetValue(ParameterValue(item->GetRowId()),
                                                                 ChangeTypeInternal, false);
    }
    mProcessFinished.SetValue(ParameterValue(1), ChangeTypeInternal, false);
}
} // namespace Quorvane::ProductSectionElements
