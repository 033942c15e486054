#pragma once

#include "Bank/ScaleAndKey.pb.h"
#include "Object/ObjectGroup.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class ObjectIndex;
class Scale;

// One entry of a scale list: a scale record and the key it starts on. Its
// name is its position in the list.
class ScaleAndKey : public StorableServerObject<TavuProtocolMessage::ScaleAndKey, ServerObject, false>
{
  public:
    explicit ScaleAndKey(const char* name);
    ~ScaleAndKey() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void Store(TavuProtocolMessage::ScaleAndKey& message) const override;
    void Recall(const TavuProtocolMessage::ScaleAndKey& message) override;

    DatabaseIdParameter& GetScaleId() { return mScaleId; }
    IntParameter& GetBaseKey() { return mBaseKey; }
    const IntParameter& GetBaseKey() const { return mBaseKey; }
    // Owned by the scale manager; none for "Scale Id" 0 or an unknown record.
    const Scale* GetScale() const { return mScale.load(std::memory_order_acquire); }

  private:
    DatabaseIdParameter mScaleId;
    IntParameter mBaseKey;
    std::atomic<const Scale*> mScale{nullptr};
};

// The scale list of a performance, a program or the system preferences.
// Lists read from files are cut at the maximum, so that no stored list can
// grow without bound.
class ScaleList : public DynamicSizeObjectGroup<ScaleAndKey, 128>
{
  public:
    static constexpr int kMaxNumScales = 128;

    explicit ScaleList(const char* name = "Scale List") : DynamicSizeObjectGroup(name) {}
    ~ScaleList() override { DeleteAllChildObjects(); }

    template <class Field> void Recall(const Field& field)
    {
        DeleteChildObjects(0, GetNumChildObjects(), ChangeTypeInternal);
        const int created =
            CreateChildObjectsAt(-1, std::min(field.size(), kMaxNumScales), ChangeTypeInternal);
        for (int i = 0; i < created; ++i)
            if (ScaleAndKey* child = GetChild(i))
                child->Recall(field.Get(i));
    }
};

// The pitch offset, Q16 semitones, of a note under the selected entry of a
// scale list: 0 without an entry, a scale or a scale type. Sub-rate thread:
// reads only the entries' resolved scales.
int32_t GetScalePitchOffset(const Object& scaleList, const ObjectIndex& scaleIndex,
                            const ModulationSourceData* modulationData, uint8_t note);
} // namespace Quorvane
