#pragma once

#include "Bank/MixerMidiControl.pb.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// The switches that let MIDI volume (CC 7), pan (CC 10) and expression
// (CC 11) act on a mixer path; their readers apply them.
class MixerMidiControl
    : public StorableServerObject<TavuProtocolMessage::MixerMidiControl, ServerObject, false>
{
  public:
    MixerMidiControl(const char* name, bool withCc10, bool defaultOn);
    ~MixerMidiControl() override;

    void Store(TavuProtocolMessage::MixerMidiControl& message) const override;
    // A switch whose field is absent (or the whole message, when the owner's
    // had none) returns to the construction default.
    void Recall(const TavuProtocolMessage::MixerMidiControl& message) override;
    void ResetToDefaults();

    bool IsCc7Enabled() const { return mEnableCc7.GetInt() != 0; }
    bool IsCc10Enabled() const { return HasCc10() && mEnableCc10.GetInt() != 0; }
    bool IsCc11Enabled() const { return mEnableCc11.GetInt() != 0; }
    bool HasCc10() const { return mEnableCc10.GetParent() == this; }

    BoolParameter& GetEnableCc7() { return mEnableCc7; }
    BoolParameter& GetEnableCc10() { return mEnableCc10; }
    BoolParameter& GetEnableCc11() { return mEnableCc11; }

    // Every switch set counts, after its value is stored, on whichever
    // thread sets it: a reader that kept what the switches gave reads them
    // again only when the count moved.
    uint32_t GetChangeCount() const { return mChanges.load(std::memory_order_acquire); }
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

  private:
    void RecallOrResetParameter(BoolParameter& parameter, bool isDefaultMessage, bool hasField,
                                const TavuProtocolMessage::BoolParameter& field);

    bool mDefaultOn;
    BoolParameter mEnableCc7;
    BoolParameter mEnableCc10;
    BoolParameter mEnableCc11;
    std::atomic<uint32_t> mChanges{0};
};
} // namespace Quorvane
