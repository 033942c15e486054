#pragma once

#include "Bank/PerformanceSelect.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"

#include <atomic>

namespace Quorvane::ProductSectionElements
{
// The front panel's transposition, "Transpose": "Value" in semitones and
// "On/Off", mirroring a target elsewhere, the current performance's
// "Transpose" or, built for global use, the system preferences'. Switching
// off sets the target to 0 and keeps "Value" for switching on again.
class TransposeParams : public ServerObject, public Object::Listener
{
  public:
    explicit TransposeParams(bool global);
    ~TransposeParams() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void ObjectDeleted(Object* object) override;
    void ObjectValueChanged(Object* object) override;
    void ChildChanged(Object* object, int index, Object* oldChild) override;

    Object* GetTransposeParameter() const;
    void UpdateTransposeParameter();
    void RecallTranspose();
    void SetProductParams(int value);
    void SetEngineParam(int value);

    BoolParameter& GetOnOff() { return mOnOff; }
    IntParameter& GetValueParameter() { return mValue; }
    Object* GetTarget() const { return mTarget.load(std::memory_order_acquire); }

  private:
    // Room on a performance about to be chosen for the binding to its
    // transposition.
    void PrepareBinding(Performance& performance, ListenerRoom& room) const;

    // Sets a flag for a scope and puts the previous value back.
    class FlagScope
    {
      public:
        explicit FlagScope(std::atomic<bool>& flag) : mFlag(flag), mPrevious(flag.exchange(true)) {}
        ~FlagScope() { mFlag.store(mPrevious); }
        FlagScope(const FlagScope&) = delete;
        FlagScope& operator=(const FlagScope&) = delete;

      private:
        std::atomic<bool>& mFlag;
        bool mPrevious;
    };

    std::atomic<bool> mRecalling{false};
    std::atomic<bool> mHandling{false};
    const bool mGlobal;
    BoolParameter mOnOff;
    IntParameter mValue;
    // Cleared when its performance goes, so that it never dangles.
    std::atomic<Object*> mTarget{nullptr};
    PerformanceBindingPreparation mBindingPreparation{[this](Performance& performance, ListenerRoom& room)
                                                      { PrepareBinding(performance, room); }};
};
} // namespace Quorvane::ProductSectionElements
