#pragma once

#include "SubRate/Components/Modulator/DynamicModulatorList.h"
#include "SubRate/Components/Modulator/DynamicModulatorOwner.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <memory>

namespace Quorvane::ModulatorTest
{
constexpr int kFirstPatchCommonId = 339;
constexpr int kFirstPatchVoiceId = 371;

// An owner of a list, built as the sound model builds a patch's: a server
// object that is the modulation context of its "Modulators".
template <class List> class ListOwner : public ServerObject, public DynamicModulatorOwner<List>
{
  public:
    ListOwner(const char* name, int firstId, const char* prefix, ModulationContext* fallback = nullptr)
        : ServerObject(name), DynamicModulatorOwner<List>(
                                  fallback, {"Modulation Source Patch", "Modulation Target Patch"}, firstId,
                                  firstId + 31, prefix)
    {
        AddChildObject(&this->GetMutableModulators());
        AddChildObject(&this->GetModulationMatrix());
    }
    ~ListOwner() override
    {
        this->GetMutableModulators().DeleteAllModulators();
        this->UninitializeModulationContext();
        RemoveChildObject(0, GetNumChildObjects(), false);
    }
    Object* GetContextOwnerObject() const override { return const_cast<ListOwner*>(this); }
    ModulationContext* GetModulationContext() const override { return const_cast<ListOwner*>(this); }

    List& Slots() { return this->GetMutableModulators(); }
    template <class Slot = DynamicModulator> Slot& At(int index)
    {
        return *static_cast<Slot*>(Slots().GetModulator(index));
    }
    // A selector of this context, a child so that undo finds it by path.
    ModulationSourceSelector& AddSelector(const char* name, int category)
    {
        selectors.push_back(std::make_unique<ModulationSourceSelector>(name, this, category));
        AddChildObject(selectors.back().get());
        return *selectors.back();
    }

    std::vector<std::unique_ptr<ModulationSourceSelector>> selectors;
};

// A voice: the context data that holds the records of the voice slots.
class FakeVoice : public ModulationTest::ChannelData
{
  public:
    VoiceModulatorSubRateParams* GetVoiceModulatorSubRateParams() const override { return &records; }
    mutable VoiceModulatorSubRateParams records{};
};

// The voice framework's list link.
struct FakeVoiceLink
{
    FakeVoiceLink* next = nullptr;
    const ModulationSourceData* owner = nullptr;
};

inline void SetInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}
} // namespace Quorvane::ModulatorTest
