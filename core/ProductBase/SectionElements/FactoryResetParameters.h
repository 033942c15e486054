#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"

#include <functional>

namespace Quorvane
{
class SoundListBase;
}

namespace Quorvane::ProductSectionElements
{
// "Factory Reset": writing "Trigger" runs the engine's factory reset with
// all sound stopped and MIDI input dropped, then makes the performance now
// in the previous one's slot current; "Process Finished" tells it is done.
class FactoryResetParameters : public ServerObject
{
  public:
    FactoryResetParameters();
    ~FactoryResetParameters() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void Initialize(SoundListBase& list) { mSoundList = &list; }
    void ResetConditions();
    bool IsProcessing() const { return mTrigger.GetInt() == 1; }
    // Background task thread.
    void DoFactoryReset();

    BoolParameter& GetTrigger() { return mTrigger; }
    ReadOnlyBoolParameter& GetProcessFinished() { return mProcessFinished; }

  protected:
    virtual void RunEngineFactoryReset();
    virtual void QueueBackgroundTask(std::function<void()> task);
    virtual void UpdateProductParameters();

  private:
    ReadOnlyBoolParameter mProcessFinished;
    BoolParameter mTrigger;
    SoundListBase* mSoundList = nullptr;
};
} // namespace Quorvane::ProductSectionElements
