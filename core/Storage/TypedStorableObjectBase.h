#pragma once

#include "Storage/StorableObjectBase.h"
#include "Storage/StorageReader.h"

#include <google/protobuf/descriptor.h>

#include <cctype>
#include <string>

namespace Quorvane
{

// Binds a class to its message type. The concrete class supplies Store (fill
// the message) and Recall (apply it); a message that does not parse never
// reaches Recall, so a failed read leaves the object as it was.
template <class Message, class Base> class TypedStorableObjectBase : public Base
{
  public:
    using MessageType = Message;
    using Base::Base;

    virtual void Store(Message& message) const = 0;
    virtual void Recall(const Message& message) = 0;

    // The message's own short name, without package or enclosing message.
    const char* GetStorageTypeName() const override { return Message::descriptor()->name().c_str(); }
    bool IsStorable() const override { return true; }

    bool ReadFromBuffer(const std::string& bareMessage) override
    {
        StorageReader<Message> reader;
        if (!reader.GetMessage().ParseFromString(bareMessage))
            return false;
        Recall(reader.GetMessage());
        return true;
    }

    bool ReadFromCodedStream(CodedStreamInput& input) override
    {
        StorageReader<Message> reader;
        if (!input.ReadSizedMessage(reader.GetMessage()))
            return false;
        Recall(reader.GetMessage());
        return true;
    }

    bool WriteToBuffer(std::string* bareMessage) const override
    {
        return StorableObjectBase::TypedWriteToBuffer<TypedStorableObjectBase, Message>(this, bareMessage);
    }

    void WriteToCodedStream(CodedStreamOutput& output) const override
    {
        StorableObjectBase::TypedWriteToCodedStream<TypedStorableObjectBase, Message>(this, output);
    }

    std::string DebugString() const override
    {
        Message message;
        Store(message);
        return message.DebugString();
    }

    // "." and the storage type name in lower case, as in ".soundlist".
    static std::string GetFileExtension()
    {
        std::string extension = "." + Message::descriptor()->name();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return extension;
    }
};

} // namespace Quorvane
