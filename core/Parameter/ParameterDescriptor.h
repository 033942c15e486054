/*
 * Declares how a parameter value is described, apart from the parameters that use it. The base
 * class answers each optional question with a neutral default, such as a range of 0 to 0, no taper
 * and no modulation, and subclasses override what differs. Integer descriptors add clipping and
 * converters, and their subclasses supply a range, a number text, On and Off or a list of strings;
 * text descriptors hold strings with a length limit. ParameterDescriptorStorage answers from
 * fields filled by Recall. Listeners attach even to const descriptors, as these are shared, and
 * names and converters are borrowed pointers that must outlive their users.
 */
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
// Declared here so that users of this header need not include the generated message header.
class ParameterDescriptor;
}

namespace Quorvane
{

class Object;
// Incomplete in this header, so code that creates or deletes one, including the destructor of
// BasicParameterDescriptor, belongs in the source file.
class ModulationIntensityParameterDescriptor;

// The shared description of one kind of parameter value: range, clipping,
// text, storage, control mapping and modulation. Descriptors are shared by
// many parameters and never owned by them.
class ParameterDescriptor
{
  public:
    // Store passes these numbers through a type converter on their way into a message, and Recall
    // passes them back, so a new type needs a place there too.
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
    // The types run from 0 to 8 without gaps; raise this when one is added.
    static constexpr int kNumParameterTypes = 9;

    // Both callbacks have empty bodies, so a listener overrides just what it needs. The deleted
    // callback comes from the base destructor, when the derived object is already gone.
    class Listener
    {
      public:
        virtual ~Listener() = default;
        virtual void ParameterDescriptorChanged(const ParameterDescriptor*) {}
        virtual void ParameterDescriptorDeleted(const ParameterDescriptor*) {}
    };

    // The one process-wide listener, told after each descriptor's own list.
    static std::atomic<Listener*> sGlobalListener;

    ParameterDescriptor(const char* name, bool unused = false);
    // Listeners and modulation intensity descriptors are given a descriptor's address, which a
    // copy would not share, so copying is ruled out.
    ParameterDescriptor(const ParameterDescriptor&) = delete;
    ParameterDescriptor& operator=(const ParameterDescriptor&) = delete;
    virtual ~ParameterDescriptor();

    virtual ParameterValue GetMinValueAsParameterValue() const;
    virtual ParameterValue GetMaxValueAsParameterValue() const;
    // The integer limits feed the shared transforms, Store and integer clipping. A subclass that
    // leaves them alone has the one value 0.
    virtual int GetMinValue() const { return 0; }
    virtual int GetMaxValue() const { return 0; }
    // Does nothing by default, and IsValidValue accepts everything, so a subclass with a real
    // range overrides both.
    virtual void ClipValue(ParameterValue&) const {}
    // With the default of 1 a coarse step equals a fine one.
    virtual int GetCoarseChangeMultiplier() const { return 1; }
    virtual ParameterValue GetValueWithRelativeSteps(const ParameterValue& value, int steps,
                                                     bool coarse) const;
    virtual bool AllowUndo() const { return true; }
    virtual bool IsValidValue(const ParameterValue&) const { return true; }
    virtual ParameterType GetParameterType() const = 0;
    virtual bool IsAsynchronous() const { return false; }
    virtual bool CanModulate() const { return false; }
    // Separate from CanModulate, and the two can differ: ParameterDescriptorStorage may report
    // that it can modulate while this stays null. Test the pointer before use.
    virtual ModulationIntensityParameterDescriptor* GetModulationIntensityDescriptor() const
    {
        return nullptr;
    }
    virtual Object* GetModulationSourceObject(int) const { return nullptr; }
    // Null, or a taper without points, leaves the position transforms linear between the integer
    // limits.
    virtual const ParameterControlTaper* GetControlTaper() const { return nullptr; }
    // Positions outside 0.0 to 1.0 are clamped first, and NaN counts as 0.0. Values are whole
    // numbers, so going to a value and back may return a slightly different position.
    virtual ParameterValue TransformControlPositionToValue(float position) const;
    virtual float TransformValueToControlPosition(const ParameterValue& value) const;
    virtual int GetMinValueForModulation() const { return GetMinValue(); }
    virtual int GetMaxValueForModulation() const { return GetMaxValue(); }
    virtual ParameterValue ConvertTextToValue(const std::string& text) const = 0;
    virtual std::string ConvertValueToText(const ParameterValue& value) const = 0;
    virtual int GetMaxTextLength() const = 0;
    virtual std::string GetUnitText() const = 0;
    virtual int GetValueGroupForParameterValue(const ParameterValue&) const { return 0; }
    virtual int GetNumValueGroups() const { return 0; }
    virtual std::string GetValueGroupName(int) const { return std::string(); }
    // Stored form and value are the same unless a subclass converts; the integer descriptors also
    // clip in both directions.
    virtual ParameterValue ConvertValueToStorage(const ParameterValue& value) const { return value; }
    virtual ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const { return stored; }
    // A list of sound-database data types ended by 0, or null.
    virtual const int* GetAssociatedDatabaseTypes() const { return nullptr; }
    virtual Object* GetAssociatedRootObject() const { return nullptr; }
    virtual bool IsAssociatedLeafObject(Object*) const { return false; }

    const char* GetName() const { return mName; }

    // Not virtual: it collects its data through the virtual getters, so a subclass changes the
    // message by changing what those return.
    void Store(TavuProtocolMessage::ParameterDescriptor& message) const;

    // Calls `member` on every listener, then on the global listener.
    void Notify(void (Listener::*member)(const ParameterDescriptor*)) const;
    // Must be called by whoever changes a descriptor; setters such as SetRange do not call it.
    void NotifyDescriptorChanged() const;
    void AddDescriptorListener(Listener* listener) const;
    void RemoveDescriptorListener(Listener* listener) const;
    // Room for `count` more listeners, made on the calling thread.
    void ReserveDescriptorListenerRoom(std::size_t count) const;

  protected:
    // Stores the pointer alone. The caller keeps the characters alive and calls this again if they
    // move.
    void SetName(const char* name) { mName = name; }

  private:
    const char* mName;

    // Mutable because listeners attach to and leave descriptors that their users hold as const.
    mutable ListenerList<Listener> mListeners;
};

// Handles integer values by clipping around two replaceable converters. It declares no limits, so
// without a subclass that overrides them its values all clip to 0.
class IntParameterDescriptor : public ParameterDescriptor
{
  public:
    IntParameterDescriptor(const char* name, const ParameterTextConverter* textConverter = nullptr,
                           const ParameterStorageConverter* storageConverter = nullptr);

    // Replaces both converters at once; a null argument brings back the default and does not keep
    // the converter set before.
    void Initialize(const ParameterTextConverter* textConverter,
                    const ParameterStorageConverter* storageConverter);

    void ClipValue(ParameterValue& value) const override;
    bool IsValidValue(const ParameterValue& value) const override;
    ParameterType GetParameterType() const override { return TypeNumericInt; }
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    std::string ConvertValueToText(const ParameterValue& value) const override;
    int GetMaxTextLength() const override;
    std::string GetUnitText() const override;
    ParameterValue ConvertValueToStorage(const ParameterValue& value) const override;
    ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const override;

    const ParameterTextConverter* GetTextConverter() const { return mTextConverter; }
    const ParameterStorageConverter* GetStorageConverter() const { return mStorageConverter; }

    // Parameters point here until they are initialised.
    static const SharedInstance<IntParameterDescriptor> sDummyInstance;

    int ClipInt(int value) const;

  private:
    // Neither converter is owned, and neither is null once the constructor has finished.
    const ParameterTextConverter* mTextConverter;
    const ParameterStorageConverter* mStorageConverter;
};

// Adds a fixed range, a type and optional modulation to the integer handling. Modulation is
// present exactly when an intensity descriptor is held.
class BasicParameterDescriptor : public IntParameterDescriptor
{
  public:
    BasicParameterDescriptor(const char* name, int min, int max, const ParameterTextConverter* textConverter,
                             ParameterType type = TypeNumericInt,
                             const ParameterStorageConverter* storageConverter = nullptr,
                             bool canModulate = false);
    ~BasicParameterDescriptor() override;

    int GetMinValue() const override { return mMin; }
    int GetMaxValue() const override { return mMax; }
    ParameterType GetParameterType() const override { return mType; }
    // Derived from the pointer and not kept as a flag, so the answer cannot disagree with the
    // descriptor that is held.
    bool CanModulate() const override { return mModulationIntensityDescriptor != nullptr; }
    ModulationIntensityParameterDescriptor* GetModulationIntensityDescriptor() const override
    {
        return mModulationIntensityDescriptor.get();
    }

    void SetDefaultModulationIntensityDescriptor();

  protected:
    // Takes ownership; replaces (and deletes) any previous one.
    void SetModulationIntensityDescriptor(std::unique_ptr<ModulationIntensityParameterDescriptor> descriptor);
    // Changes the limits without notifying listeners and without checking that min is not above
    // max. Values already held by parameters are not clipped again.
    void SetRange(int min, int max)
    {
        mMin = min;
        mMax = max;
    }

  private:
    int mMin;
    int mMax;
    // Owned here, so pointers obtained from the getter end with this descriptor or with the next
    // replacement.
    std::unique_ptr<ModulationIntensityParameterDescriptor> mModulationIntensityDescriptor;
    ParameterType mType;
};

class IntegerParameterDescriptor : public BasicParameterDescriptor
{
  public:
    IntegerParameterDescriptor(const char* name, int min, int max, bool canModulate);
};

class BoolParameterDescriptor : public BasicParameterDescriptor
{
  public:
    BoolParameterDescriptor(const char* name, bool canModulate);

    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    // The length of "Off", the longer of the two texts.
    int GetMaxTextLength() const override { return 3; }

    static const SharedInstance<BoolParameterDescriptor> ModulatableInstance;
    static const SharedInstance<BoolParameterDescriptor> NonModulatableInstance;
};

// The value is an index into an array of strings, so three strings give the range 0 to 2 and the
// order of the array fixes what a value means.
class FixedStringListParameterDescriptor : public BasicParameterDescriptor
{
  public:
    FixedStringListParameterDescriptor(const char* name, const char* const* strings, int count,
                                       const ParameterStorageConverter* storageConverter = nullptr,
                                       bool canModulate = false);

    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;
    int GetMaxTextLength() const override { return mMaxTextLength; }

    const char* const* GetStrings() const { return mStrings; }
    int GetNumStrings() const { return mCount; }

  private:
    // Borrowed, as are the strings themselves: both must outlive the descriptor and keep their
    // contents, because mMaxTextLength is measured once in the constructor.
    const char* const* mStrings;
    int mCount;
    int mMaxTextLength;
};

class StringParameterDescriptor : public ParameterDescriptor
{
  public:
    // A maximum of 0 means unlimited.
    StringParameterDescriptor(const char* name, int maxTextLength);

    // The limit on the length doubles as the integer maximum, so Store writes it as the maximum
    // value too.
    int GetMaxValue() const override { return mMaxTextLength; }
    void ClipValue(ParameterValue& value) const override;
    ParameterType GetParameterType() const override { return TypeString; }
    // Takes the text at full length; shortening it is left to ClipValue.
    ParameterValue ConvertTextToValue(const std::string& text) const override { return ParameterValue(text); }
    std::string ConvertValueToText(const ParameterValue& value) const override { return value.GetString(); }
    int GetMaxTextLength() const override { return mMaxTextLength; }
    std::string GetUnitText() const override { return std::string(); }

  private:
    int mMaxTextLength;
};

// Adds no behaviour to its base, but gives name texts a type and a shared instance of their own.
class NameStringParameterDescriptor : public StringParameterDescriptor
{
  public:
    NameStringParameterDescriptor(const char* name, int maxTextLength)
        : StringParameterDescriptor(name, maxTextLength)
    {
    }

    static const SharedInstance<NameStringParameterDescriptor> Instance;
};

// A descriptor rebuilt from its message on the client side; text
// conversion stays with the server.
class ParameterDescriptorStorage : public ParameterDescriptor
{
  public:
    ParameterDescriptorStorage();

    // Call this before relying on the getters; until then they answer from the member defaults.
    virtual void Recall(const TavuProtocolMessage::ParameterDescriptor& message);

    int GetMinValue() const override { return mMinValue.GetInt32(); }
    int GetMaxValue() const override { return mMaxValue.GetInt32(); }
    // Returned just as recalled, where the base class would build an int32 from the integer limit,
    // so a limit of another type keeps its type.
    ParameterValue GetMinValueAsParameterValue() const override { return mMinValue; }
    ParameterValue GetMaxValueAsParameterValue() const override { return mMaxValue; }
    ParameterType GetParameterType() const override { return mType; }
    int GetMaxTextLength() const override { return mMaxTextLength; }
    bool CanModulate() const override { return mCanModulate; }
    bool AllowUndo() const override { return mAllowUndo; }
    std::string GetUnitText() const override { return mUnitText; }
    int GetNumValueGroups() const override { return static_cast<int>(mValueGroupNames.size()); }
    std::string GetValueGroupName(int index) const override;
    // A fixed 0, as the text converter below gives a fixed empty string; neither result says
    // anything about the argument.
    ParameterValue ConvertTextToValue(const std::string&) const override { return ParameterValue(0); }
    std::string ConvertValueToText(const ParameterValue&) const override { return std::string(); }

    // Copy the pointer to keep the taper alive beyond this descriptor or past a later Recall that
    // replaces it.
    const std::shared_ptr<ParameterControlTaper const>& GetHeldControlTaper() const { return mControlTaper; }

  private:
    // GetName points into this string, so a name pointer fetched earlier may dangle after the next
    // Recall.
    std::string mNameString;
    ParameterValue mMinValue;
    ParameterValue mMaxValue;
    // These defaults give the same answers as the base class until a message has been recalled.
    bool mCanModulate = false;
    bool mAllowUndo = true;
    std::string mUnitText;
    ParameterType mType = TypeNumericInt;
    int32_t mMaxTextLength = 0;
    // Shared and const, so whoever copies the pointer can go on reading the taper while Recall
    // puts a new object here and leaves the old one unchanged.
    std::shared_ptr<const ParameterControlTaper> mControlTaper;
    std::vector<std::string> mValueGroupNames;
};

} // namespace Quorvane
