#pragma once

#include "Storage/SubRateBlocker.h"
#include "Storage/TypedStorableObjectBase.h"

namespace Quorvane
{

// The final layer of storable server objects. With BlockSubRate set, a read
// into a sounding object holds the sub-rate processing off while Recall runs,
// so the engine never sees a half-recalled object.
template <class Message, class Base, bool BlockSubRate>
class StorableServerObject : public TypedStorableObjectBase<Message, Base>
{
    using Typed = TypedStorableObjectBase<Message, Base>;

  public:
    using Typed::Typed;

    bool ReadFromBuffer(const std::string& bareMessage) override
    {
        StorageReader<Message> reader;
        if (!reader.GetMessage().ParseFromString(bareMessage))
            return false;
        RecallBlocked(reader.GetMessage());
        return true;
    }

    bool ReadFromCodedStream(CodedStreamInput& input) override
    {
        StorageReader<Message> reader;
        if (!input.ReadSizedMessage(reader.GetMessage()))
            return false;
        RecallBlocked(reader.GetMessage());
        return true;
    }

  private:
    void RecallBlocked(const Message& message)
    {
        ScopedSubRateBlock block(ShouldBlock());
        this->Recall(message);
    }

    bool ShouldBlock() const
    {
        // Only blocking classes ask whether they sound.
        if constexpr (BlockSubRate)
            return this->IsSounding();
        else
            return false;
    }
};

} // namespace Quorvane
