#pragma once

#include "Object/DynamicTypedObject.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/SharedInstance.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"

#include <string>

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class VoiceModelPatch;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class Program;

// "Patch Voice Type": an index into the voice-model registry, shown as the
// model's name. Stored as the oneof case of the model's patch message, by
// way of the model type, so a stored sound keeps its model whatever order
// the models were registered in.
class ParameterDescriptorPatchVoiceType : public IntParameterDescriptor
{
  public:
    // Model types 0..9 to the oneof cases of VoiceModelPatch.
    // Defined with the patch, which has the message's oneof cases.
    class StorageConverter;

    ParameterDescriptorPatchVoiceType();

    int GetMinValue() const override { return 0; }
    // Asked at every call: models register at start-up.
    int GetMaxValue() const override;
    ParameterType GetParameterType() const override { return TypeStringList; }
    bool IsAsynchronous() const override { return true; }
    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    int GetMaxTextLength() const override { return 32; }
    std::string GetUnitText() const override { return std::string(); }

    static const StorageConverter sStorageConverter;
};

extern const SharedInstance<ParameterDescriptorPatchVoiceType> sParamDescPatchVoiceType;

// One patch slot of a program: a name, a voice type and the program patch
// of that voice model as its child "Object". The name follows the slot's
// position ("Patch 1", ...) until someone names the slot.
class DynamicProgramPatch
    : public StorableServerObject<TavuProtocolMessage::VoiceModelPatch,
                                  NamedDynamicTypedObject<ProgramPatchBase, int, TypeChangeAction>, true>,
      public RetirableObject
{
  public:
    DynamicProgramPatch(const char* name, Program* program, int patchIndex);
    ~DynamicProgramPatch() override;

    ProgramPatchBase* CreateObjectOfType(int index) override;
    void AboutToDeleteOldObject(ProgramPatchBase* old) override;
    void CompleteNewObjectInitialization(ProgramPatchBase* created) override;
    ObjectFreer GetPreparedObjectFreer() const override;
    void HandOverRetiredTypeChange(PreparedTypeChange& change) override;
    std::string GetDefaultName() override;

    void Store(TavuProtocolMessage::VoiceModelPatch& message) const override;
    void Recall(const TavuProtocolMessage::VoiceModelPatch& message) override;

    void SetPatchObjectIndex(int index);
    int GetPatchObjectIndex() const { return mPatchIndex; }

    // Sub-rate thread: the program's activation of its patches.
    void Activate(bool waitFlag);
    void Deactivate();
    bool IsActive() const { return mActive; }
    void ActivatePcm(PoolObject::LoadStatusListener* listener, bool wait);
    void DeactivatePcm();

    ProgramPatchBase* GetPatch() const { return GetObject(); }
    Program* GetProgram() const { return mProgram; }

  protected:
    // A slot removed from its program lets its patch go first.
    void QuietBeforeDeletion() override;

  private:
    Program* mProgram;
    int mPatchIndex;
    bool mActive = false;
};
} // namespace Quorvane
