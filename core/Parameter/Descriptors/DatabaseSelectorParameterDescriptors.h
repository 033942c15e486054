#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <Poco/UUID.h>

#include "Object/SoundLibraryBase.h"
#include "Parameter/ParameterDescriptor.h"

namespace Quorvane
{

// Picks a sound database entry: the value is its 64-bit row id (0 none),
// files hold its UUID, the text is its name. Selectors find the records
// through the library given to SetSoundLibrary (the library attaches
// itself), so building a selector never creates the engine.
class DatabaseSelectorParameterDescriptor : public ParameterDescriptor, public SoundLibraryBase::Listener
{
  public:
    static constexpr int kIdColumn = 0;
    static constexpr int kUuidColumn = 1;
    static constexpr int kNameColumn = 3;
    static constexpr int kNumSingleTypes = 9;

    DatabaseSelectorParameterDescriptor(const char* name, const int* databaseTypes, bool allowUndo);
    ~DatabaseSelectorParameterDescriptor() override;

    // Null for a type outside 0..8; otherwise one instance per type for the
    // life of the program.
    static DatabaseSelectorParameterDescriptor* GetSingleTypeInstance(int type);

    // Attaches every selector, present and future, to this library (null
    // detaches them). The library must outlive the attachment.
    static void SetSoundLibrary(SoundLibraryBase* library);
    static SoundLibraryBase* GetSoundLibrary();

    int64_t GetMaxRowIdValue() const;

    ParameterValue GetMinValueAsParameterValue() const override { return ParameterValue(0LL); }
    ParameterValue GetMaxValueAsParameterValue() const override
    {
        return ParameterValue(static_cast<long long>(GetMaxRowIdValue()));
    }
    void ClipValue(ParameterValue& value) const override;
    bool IsValidValue(const ParameterValue& value) const override;
    bool AllowUndo() const override { return mAllowUndo; }
    ParameterType GetParameterType() const override { return TypeDatabaseSelector; }
    ParameterValue ConvertTextToValue(const std::string&) const override { return ParameterValue(0); }
    std::string ConvertValueToText(const ParameterValue& value) const override;
    int GetMaxTextLength() const override { return 0; }
    std::string GetUnitText() const override { return std::string(); }
    ParameterValue ConvertValueToStorage(const ParameterValue& value) const override;
    ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const override;
    const int* GetAssociatedDatabaseTypes() const override { return mDatabaseTypes; }

    void SoundLibrarySoundAdded(SoundLibraryBase*, const SoundLibraryBase::RowSet&) override
    {
        NotifyDescriptorChanged();
    }
    void SoundLibrarySoundChanged(SoundLibraryBase*, const SoundLibraryBase::RowSet&) override
    {
        NotifyDescriptorChanged();
    }
    void SoundLibrarySoundRemoved(SoundLibraryBase*, const SoundLibraryBase::RowSet&) override
    {
        NotifyDescriptorChanged();
    }

  private:
    const int* mDatabaseTypes;
    bool mAllowUndo;
};

// Picks a multisample by its UUID; the name comes from the sample banks for
// vendor UUIDs and from the sound database otherwise.
class MultiSampleSelectorParameterDescriptor : public ParameterDescriptor
{
  public:
    using MultiSampleNameLookup = std::function<std::optional<std::string>(const Poco::UUID&)>;

    explicit MultiSampleSelectorParameterDescriptor(const char* name);

    // The sample bank manager's name lookup; without one, vendor UUIDs show "None".
    static void SetMultiSampleNameLookup(MultiSampleNameLookup lookup);

    ParameterType GetParameterType() const override { return TypeMultiSampleSelector; }
    ParameterValue ConvertTextToValue(const std::string&) const override
    {
        return ParameterValue(Poco::UUID::null());
    }
    std::string ConvertValueToText(const ParameterValue& value) const override;
    int GetMaxTextLength() const override { return 0; }
    std::string GetUnitText() const override { return std::string(); }
    ParameterValue ConvertValueToStorage(const ParameterValue& value) const override;
    ParameterValue ConvertValueFromStorage(const ParameterValue& stored) const override;
    const int* GetAssociatedDatabaseTypes() const override;

    static const SharedInstance<MultiSampleSelectorParameterDescriptor> Instance;
};

} // namespace Quorvane
