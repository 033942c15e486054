#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace TavuProtocolMessage
{
class ParameterDescriptorRemapping;
class ParameterDescriptorRemappingList;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class ParameterTextConverter;

// How a client presents the server descriptors of one name: the descriptor
// shown instead and the conversion of values between the two forms.
// Immutable once recalled, so any thread may use a shared one.
class ParameterDescriptorRemapping
{
  public:
    // Numbered as the stored enumeration.
    enum TransformType : int
    {
        TransformLinear = 0,
        TransformTable = 1,
    };

    ParameterDescriptorRemapping() = default;
    ParameterDescriptorRemapping(const ParameterDescriptorRemapping&) = delete;
    ParameterDescriptorRemapping& operator=(const ParameterDescriptorRemapping&) = delete;
    virtual ~ParameterDescriptorRemapping() = default;

    virtual ParameterValue TransformValueFromServer(const ParameterDescriptor* serverDescriptor,
                                                    const ParameterValue& value) const = 0;
    virtual ParameterValue TransformValueToServer(const ParameterDescriptor* serverDescriptor,
                                                  const ParameterValue& value) const = 0;
    virtual void StoreAdditional(TavuProtocolMessage::ParameterDescriptorRemapping& /*message*/) const {}
    virtual void RecallAdditional(const TavuProtocolMessage::ParameterDescriptorRemapping& /*message*/) {}
    virtual TransformType GetStorateTransformType() const = 0;

    void Store(TavuProtocolMessage::ParameterDescriptorRemapping& message) const;
    void Recall(const TavuProtocolMessage::ParameterDescriptorRemapping& message);
    // Null for a transform type this program does not know.
    static std::shared_ptr<ParameterDescriptorRemapping>
    CreateAndRecall(const TavuProtocolMessage::ParameterDescriptorRemapping& message);

    const std::string& GetDescriptorName() const { return mDescriptorName; }
    const ParameterDescriptorStorage& GetTargetDescriptor() const { return mTargetDescriptor; }
    // Null for a string target: the server's text is used then.
    const ParameterTextConverter* GetTextConverter() const { return mTextConverter; }

  private:
    std::string mDescriptorName;
    ParameterDescriptorStorage mTargetDescriptor;
    const ParameterTextConverter* mTextConverter = nullptr;
};

// Maps the server range onto the presented range by proportion.
class ParameterDescriptorLinearRemapping : public ParameterDescriptorRemapping
{
  public:
    ParameterValue TransformValueFromServer(const ParameterDescriptor* serverDescriptor,
                                            const ParameterValue& value) const override
    {
        return DoTransform(serverDescriptor, value, true);
    }
    ParameterValue TransformValueToServer(const ParameterDescriptor* serverDescriptor,
                                          const ParameterValue& value) const override
    {
        return DoTransform(serverDescriptor, value, false);
    }
    TransformType GetStorateTransformType() const override { return TransformLinear; }

    // A range with equal ends would divide by zero: the value passes
    // unchanged then.
    virtual ParameterValue DoTransform(const ParameterDescriptor* serverDescriptor,
                                       const ParameterValue& value, bool fromServer) const;
};

// Maps listed values one to one; keys are ordered by their 32-bit integer
// value, every other type counting as 0.
class ParameterDescriptorTableRemapping : public ParameterDescriptorRemapping
{
  public:
    struct CompareParameterValue
    {
        bool operator()(const ParameterValue& a, const ParameterValue& b) const
        {
            return a.GetInt32() < b.GetInt32();
        }
    };
    using Table = std::map<ParameterValue, ParameterValue, CompareParameterValue>;

    ParameterValue TransformValueFromServer(const ParameterDescriptor* serverDescriptor,
                                            const ParameterValue& value) const override;
    ParameterValue TransformValueToServer(const ParameterDescriptor* serverDescriptor,
                                          const ParameterValue& value) const override;
    void StoreAdditional(TavuProtocolMessage::ParameterDescriptorRemapping& message) const override;
    void RecallAdditional(const TavuProtocolMessage::ParameterDescriptorRemapping& message) override;
    TransformType GetStorateTransformType() const override { return TransformTable; }

    const Table& GetTable() const { return mTable; }

  private:
    Table mTable;
};

// Remappings in insertion order; the first of a name answers. Guarded, as
// remote descriptors look remappings up on the client thread while the
// application may still change the list.
class ParameterDescriptorRemappingList
{
  public:
    void AddParameterDescriptorRemapping(std::shared_ptr<const ParameterDescriptorRemapping> remapping);
    void
    RemoveParameterDescriptorRemapping(const std::shared_ptr<const ParameterDescriptorRemapping>& remapping);
    std::shared_ptr<const ParameterDescriptorRemapping> GetRemapping(const std::string& name) const;
    std::size_t GetNumRemappings() const;

    void Store(TavuProtocolMessage::ParameterDescriptorRemappingList& message) const;
    void Recall(const TavuProtocolMessage::ParameterDescriptorRemappingList& message);

  private:
    mutable std::shared_mutex mMutex;
    std::vector<std::shared_ptr<const ParameterDescriptorRemapping>> mRemappings;
};
} // namespace Quorvane
