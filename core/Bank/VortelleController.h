/*
 * Declares a storable object that owns two parameters, a switch and a rotation type, and saves and
 * restores them through its settings message.
 */
#pragma once

#include "Bank/VortelleSettings.pb.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"

namespace Quorvane
{
// A performance's rotary-speaker settings; read through the object tree.
class VortelleController
    : public StorableServerObject<TavuProtocolMessage::VortelleSettings, ServerObject, false>
{
  public:
    explicit VortelleController(const char* name = "Vortelle Controller");
    ~VortelleController() override;

    void Store(TavuProtocolMessage::VortelleSettings& message) const override;
    void Recall(const TavuProtocolMessage::VortelleSettings& message) override;

    // Returns the member itself, so the reference is valid only as long as the controller lives.
    BoolParameter& GetEnableRotarySpeaker() { return mEnableRotarySpeaker; }
    IntParameter& GetRotationType() { return mRotationType; }

  private:
    BoolParameter mEnableRotarySpeaker;
    IntParameter mRotationType;
};
} // namespace Quorvane
