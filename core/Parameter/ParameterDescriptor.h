#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Parameter/ParameterControlTaper.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ParameterTextConverter.h"
#include "Parameter/ParameterValue.h"
#include "Parameter/SharedInstance.h"
#include "Util/ListenerList.h"

namespace TavuProtocolMessage
{
class ParameterDescriptor;
}

namespace Quorvane
{

class Object;
class ModulationIntensityParameterDescriptor;

// The shared description of one kind of parameter value: range, clipping,
// text, storage, control mapping and modulation. Descriptors are shared by
// many parameters and never owned by them.
class ParameterDescriptor
{
  public:
    enum ParameterType : int
    {
        TypeNumericInt = 0,
        TypeNumericFloat = 1,
        TypeString = 2,
        TypeStringList = 3,
        TypeToggle = 4,
        TypeDatabaseSelector = 5,
        TypeMultiSampleSelector = 6,
        TypeObjectAlias = 7,
        TypeObjectSelector = 8,
    };
    static constexpr int kNumParameterTypes = 9;

    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void ParameterDescriptorChanged(ParameterDescriptor const*) {}
        virtual void ParameterDescriptorDeleted(ParameterDescriptor const*) {}
    };

    // The one process-wide listener, told after each descriptor's own list.
    static std::atomic<Listener*> sGlobalListener;

    ParameterDescriptor(char const* name, bool unused = false);
    ParameterDescriptor(ParameterDescriptor const&) = delete;
    ParameterDescriptor& operator=(ParameterDescriptor const&) = delete;
    virtual ~ParameterDescriptor();

    virtual ParameterValue GetMinValueAsParameterValue() const;
    virtual ParameterValue GetMaxValueAsParameterValue() const;
    virtual int GetMinValue() const { return 0; }
    virtual int GetMaxValue() const { return 0; }
    virtual void ClipValue(ParameterValue&) const {}
    virtual int GetCoarseChangeMultiplier() const { return 1; }
    virtual ParameterValue GetValueWithRelativeSteps(ParameterValue const& value, int steps,
                                                     bool coarse) const;
    virtual bool AllowUndo() const { return true; }
    virtual bool IsValidValue(ParameterValue const&) const { return true; }
    virtual ParameterType GetParameterType() const = 0;
    virtual bool IsAsynchronous() const { return false; }
    virtual bool CanModulate() const { return false; }
    virtual ModulationIntensityParameterDescriptor* GetModulationIntensityDescriptor() const
    {
        return nullptr;
    }
    virtual Object* GetModulationSourceObject(int) const { return nullptr; }
    virtual ParameterControlTaper const* GetControlTaper() const { return nullptr; }
    virtual ParameterValue TransformControlPositionToValue(float position) const;
    virtual float TransformValueToControlPosition(ParameterValue const& value) const;
    virtual int GetMinValueForModulation() const { return GetMinValue(); }
    virtual int GetMaxValueForModulation() const { return GetMaxValue(); }
    virtual ParameterValue ConvertTextToValue(std::string const& text) const = 0;
    virtual std::string ConvertValueToText(ParameterValue const& value) const = 0;
    virtual int GetMaxTextLength() const = 0;
    virtual std::string GetUnitText() const = 0;
    virtual int GetValueGroupForParameterValue(ParameterValue const&) const { return 0; }
    virtual int GetNumValueGroups() const { return 0; }
    virtual std::string GetValueGroupName(int) const { return std::string(); }
    virtual ParameterValue ConvertValueToStorage(ParameterValue const& value) const { return value; }
    virtual ParameterValue ConvertValueFromStorage(ParameterValue const& stored) const { return stored; }
    // A list of sound-database data types ended by 0, or null.
    virtual int const* GetAssociatedDatabaseTypes() const { return nullptr; }
    virtual Object* GetAssociatedRootObject() const { return nullptr; }
    virtual bool IsAssociatedLeafObject(Object*) const { return false; }

    char const* GetName() const { return mName; }

    void Store(TavuProtocolMessage::ParameterDescriptor& message) const;

    // Calls `member` on every listener, then on the global listener.
    void Notify(void (Listener::*member)(ParameterDescriptor const*)) const;
    void NotifyDescriptorChanged() const;
    void AddDescriptorListener(Listener* listener) const;
    void RemoveDescriptorListener(Listener* listener) const;

  protected:
    void SetName(char const* name) { mName = name; }

  private:
    char const* mName;

    mutable ListenerList<Listener> mListeners;
};

class IntParameterDescriptor : public ParameterDescriptor
{
  public:
    IntParameterDescriptor(char const* name, ParameterTextConverter const* textConverter = nullptr,
                           ParameterStorageConverter const* storageConverter = nullptr);

    void Initialize(ParameterTextConverter const* textConverter,
                    ParameterStorageConverter const* storageConverter);

    void ClipValue(ParameterValue& value) const override;
    bool IsValidValue(ParameterValue const& value) const override;
    ParameterType GetParameterType() const override { return TypeNumericInt; }
    ParameterValue ConvertTextToValue(std::string const& text) const override;
    std::string ConvertValueToText(ParameterValue const& value) const override;
    int GetMaxTextLength() const override;
    std::string GetUnitText() const override;
    ParameterValue ConvertValueToStorage(ParameterValue const& value) const override;
    ParameterValue ConvertValueFromStorage(ParameterValue const& stored) const override;

    ParameterTextConverter const* GetTextConverter() const { return mTextConverter; }
    ParameterStorageConverter const* GetStorageConverter() const { return mStorageConverter; }

    // Parameters point here until they are initialised.
    static SharedInstance<IntParameterDescriptor> const sDummyInstance;

    int ClipInt(int value) const;

  private:
    ParameterTextConverter const* mTextConverter;
    ParameterStorageConverter const* mStorageConverter;
};

class BasicParameterDescriptor : public IntParameterDescriptor
{
  public:
    BasicParameterDescriptor(char const* name, int min, int max, ParameterTextConverter const* textConverter,
                             ParameterType type = TypeNumericInt,
                             ParameterStorageConverter const* storageConverter = nullptr,
                             bool canModulate = false);
    ~BasicParameterDescriptor() override;

    int GetMinValue() const override { return mMin; }
    int GetMaxValue() const override { return mMax; }
    ParameterType GetParameterType() const override { return mType; }
    bool CanModulate() const override { return mModulationIntensityDescriptor != nullptr; }
    ModulationIntensityParameterDescriptor* GetModulationIntensityDescriptor() const override
    {
        return mModulationIntensityDescriptor.get();
    }

    void SetDefaultModulationIntensityDescriptor();

  protected:
    // Takes ownership; replaces (and deletes) any previous one.
    void SetModulationIntensityDescriptor(std::unique_ptr<ModulationIntensityParameterDescriptor> descriptor);
    void SetRange(int min, int max)
    {
        mMin = min;
        mMax = max;
    }

  private:
    int mMin;
    int mMax;
    std::unique_ptr<ModulationIntensityParameterDescriptor> mModulationIntensityDescriptor;
    ParameterType mType;
};

class IntegerParameterDescriptor : public BasicParameterDescriptor
{
  public:
    IntegerParameterDescriptor(char const* name, int min, int max, bool canModulate);
};

class BoolParameterDescriptor : public BasicParameterDescriptor
{
  public:
    BoolParameterDescriptor(char const* name, bool canModulate);

    std::string ConvertValueToText(ParameterValue const& value) const override;
    ParameterValue ConvertTextToValue(std::string const& text) const override;
    int GetMaxTextLength() const override { return 3; }

    static SharedInstance<BoolParameterDescriptor> const ModulatableInstance;
    static SharedInstance<BoolParameterDescriptor> const NonModulatableInstance;
};

class FixedStringListParameterDescriptor : public BasicParameterDescriptor
{
  public:
    FixedStringListParameterDescriptor(char const* name, char const* const* strings, int count,
                                       ParameterStorageConverter const* storageConverter = nullptr,
                                       bool canModulate = false);

    std::string ConvertValueToText(ParameterValue const& value) const override;
    ParameterValue ConvertTextToValue(std::string const& text) const override;
    int GetMaxTextLength() const override { return mMaxTextLength; }

    char const* const* GetStrings() const { return mStrings; }
    int GetNumStrings() const { return mCount; }

  private:
    char const* const* mStrings;
    int mCount;
    int mMaxTextLength;
};

class StringParameterDescriptor : public ParameterDescriptor
{
  public:
    // A maximum of 0 means unlimited.
    StringParameterDescriptor(char const* name, int maxTextLength);

    int GetMaxValue() const override { return mMaxTextLength; }
    void ClipValue(ParameterValue& value) const override;
    ParameterType GetParameterType() const override { return TypeString; }
    ParameterValue ConvertTextToValue(std::string const& text) const override { return ParameterValue(text); }
    std::string ConvertValueToText(ParameterValue const& value) const override { return value.GetString(); }
    int GetMaxTextLength() const override { return mMaxTextLength; }
    std::string GetUnitText() const override { return std::string(); }

  private:
    int mMaxTextLength;
};

class NameStringParameterDescriptor : public StringParameterDescriptor
{
  public:
    NameStringParameterDescriptor(char const* name, int maxTextLength)
        : StringParameterDescriptor(name, maxTextLength)
    {
    }

    static SharedInstance<NameStringParameterDescriptor> const Instance;
};

// A descriptor rebuilt from its message on the client side; text
// conversion stays with the server.
class ParameterDescriptorStorage : public ParameterDescriptor
{
  public:
    ParameterDescriptorStorage();

    virtual void Recall(TavuProtocolMessage::ParameterDescriptor const& message);

    int GetMinValue() const override { return mMinValue.GetInt32(); }
    int GetMaxValue() const override { return mMaxValue.GetInt32(); }
    ParameterValue GetMinValueAsParameterValue() const override { return mMinValue; }
    ParameterValue GetMaxValueAsParameterValue() const override { return mMaxValue; }
    ParameterType GetParameterType() const override { return mType; }
    int GetMaxTextLength() const override { return mMaxTextLength; }
    bool CanModulate() const override { return mCanModulate; }
    bool AllowUndo() const override { return mAllowUndo; }
    std::string GetUnitText() const override { return mUnitText; }
    int GetNumValueGroups() const override { return static_cast<int>(mValueGroupNames.size()); }
    std::string GetValueGroupName(int index) const override;
    ParameterValue ConvertTextToValue(std::string const&) const override { return ParameterValue(0); }
    std::string ConvertValueToText(ParameterValue const&) const override { return std::string(); }

    std::shared_ptr<ParameterControlTaper const> const& GetHeldControlTaper() const { return mControlTaper; }

  private:
    std::string mNameString;
    ParameterValue mMinValue;
    ParameterValue mMaxValue;
    bool mCanModulate = false;
    bool mAllowUndo = true;
    std::string mUnitText;
    ParameterType mType = TypeNumericInt;
    int32_t mMaxTextLength = 0;
    std::shared_ptr<ParameterControlTaper const> mControlTaper;
    std::vector<std::string> mValueGroupNames;
};

} // namespace Quorvane
