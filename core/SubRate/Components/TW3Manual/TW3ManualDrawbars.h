#pragma once

#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/NullableObjectIndex.h"
#include "SubRate/Components/TW3Osc/TW3Osc.pb.h"

#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

constexpr int kTW3NumDrawbars = 9; // 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'

// One named registration of the nine drawbars, each 0 to 8.
class TW3DrawbarSet : public StorableServerObject<TavuProtocolMessage::TW3DrawbarSet, ServerObject, false>
{
  public:
    explicit TW3DrawbarSet(const char* name);
    ~TW3DrawbarSet() override;

    void Store(TavuProtocolMessage::TW3DrawbarSet& message) const override;
    void Recall(const TavuProtocolMessage::TW3DrawbarSet& message) override;

    StringParameter& GetSetName() { return mName; }
    IntParameter& GetDrawbar(int footage) { return mDrawbars[footage]; }
    const IntParameter& GetDrawbar(int footage) const { return mDrawbars[footage]; }

    static const IntegerParameterDescriptor& GetDrawbarDescriptor();

  private:
    StringParameter mName;
    IntParameter mDrawbars[kTW3NumDrawbars];
};

// A built-in registration; no name gives an empty name.
struct TW3DrawbarRegistration
{
    uint8_t drawbars[kTW3NumDrawbars];
    const char* name;
};

// A manual's list of drawbar sets and the selection of the sounding one.
class TW3ManualDrawbars : public ServerObject
{
  public:
    // Clients and stored files get no more sets than this (the children are
    // named by their index, and names stop being distinct from 3000 on).
    static constexpr int kMaxNumDrawbarSets = 3000;
    using DrawbarSetGroup = DynamicSizeObjectGroup<TW3DrawbarSet, kMaxNumDrawbarSets>;

    explicit TW3ManualDrawbars(const char* name);
    ~TW3ManualDrawbars() override;

    // Renames the object and replaces its sets with the registrations, the
    // first one selected.
    void Initialize(const char* name, const TW3DrawbarRegistration* registrations, int count);
    void Store(TavuProtocolMessage::TW3Osc_ManualDrawbars& message) const;
    void Recall(const TavuProtocolMessage::TW3Osc_ManualDrawbars& message);

    // The set "Drawbar Set Select" (with modulations) points at, or null for
    // "None" and an index past the last set. Sub-rate thread.
    const TW3DrawbarSet* GetSelectedSet(const ModulationSourceData* data) const;
    bool IsSelectRouted() const { return mSelect.GetNumChildObjectsUnlocked() != 0; }

    DrawbarSetGroup& GetDrawbarSets() { return mSets; }
    NullableObjectIndex& GetDrawbarSetSelect() { return mSelect; }

  private:
    DrawbarSetGroup mSets;
    NullableObjectIndex mSelect;
};

namespace TW3DrawbarUtil
{
// The Q15 signal level of a drawbar position 0 to 8.
int16_t GetDrawbarSignalLevel(int position);
} // namespace TW3DrawbarUtil
} // namespace Quorvane
