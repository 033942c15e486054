/*
 * Converts parameter values that point into the sound library between their live form, their
 * stored form and display text. Database selectors hold a row id while running and a UUID in
 * storage, and multisample selectors hold a UUID in both. A shared registry ties each live
 * database selector to the attached library as a listener, whether the selector or the library
 * comes first. Reads go through Query, which turns an absent library or an exception into a
 * default result, so callers need no error path of their own.
 */
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <Poco/Exception.h>

namespace Quorvane
{

namespace
{

// Every live selector, so that attaching a library reaches all of them.
struct SelectorRegistry
{
    // Guards both the set and the library pointer. They change together, so that a selector in the
    // set is a listener of the current library.
    std::mutex mutex;
    std::set<DatabaseSelectorParameterDescriptor*> selectors;
    SoundLibraryBase* library = nullptr;
};

// Built on first use, so static descriptors in other source files can register whatever order
// their constructors run in.
SelectorRegistry& Registry()
{
    static SelectorRegistry registry;
    return registry;
}

struct SingleTypeEntry
{
    const char* name;
    bool allowUndo;
};

// The index is the type number and must match the order of kTypeLists: type 4 takes the name
// "Program Selector" here and the list {4, 0} there. Only the performance selector does not allow
// undo.
constexpr SingleTypeEntry kSingleTypes[DatabaseSelectorParameterDescriptor::kNumSingleTypes] = {
    {"Unknown Selector (Invalid)", true}, {"Sample Selector", true},     {"Multisample Selector", true},
    {"Multisample Set Selector", true},   {"Program Selector", true},    {"Performance Selector", false},
    {"Arpeggio Pattern Selector", true},  {"Piano Type Selector", true}, {"Scale Selector", true},
};

// Type lists ended by 0; type 0 has an empty list.
constexpr int kTypeLists[DatabaseSelectorParameterDescriptor::kNumSingleTypes][2] = {
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0},
};

constexpr int kMultiSampleTypes[2] = {2, 0};

std::mutex gMultiSampleLookupMutex;
MultiSampleSelectorParameterDescriptor::MultiSampleNameLookup gMultiSampleLookup;

// A database error reads as a missing row: descriptor operations never fail.
template <typename Read> auto Query(Read read) -> decltype(read(std::declval<SoundLibraryBase&>()))
{
    using Result = decltype(read(std::declval<SoundLibraryBase&>()));
    // The registry lock is released again before read runs, so a slow query does not hold up other
    // selectors. The library must stay alive until the queries already running have returned.
    SoundLibraryBase* library = DatabaseSelectorParameterDescriptor::GetSoundLibrary();
    if (library == nullptr)
    {
        return Result{};
    }
    try
    {
        return read(*library);
    }
    catch (const Poco::Exception&)
    {
        return Result{};
    }
    catch (const std::exception&)
    {
        return Result{};
    }
}

// Tests bytes 0 to 3 for the marker and bytes 6 and 7 for zero. Those two hold the version field,
// which is not zero in a UUID generated by the standard methods, so the marker alone is not
// enough.
bool IsVendorUuid(const Poco::UUID& uuid)
{
    unsigned char bytes[16];
    uuid.copyTo(reinterpret_cast<char*>(bytes));
    return std::memcmp(bytes, "Tavu", 4) == 0 && bytes[6] == 0 && bytes[7] == 0;
}

} // namespace

// The type list is kept as a pointer, so it must outlive the descriptor; the shared instances pass
// static arrays.
DatabaseSelectorParameterDescriptor::DatabaseSelectorParameterDescriptor(const char* name,
                                                                         const int* databaseTypes,
                                                                         bool allowUndo)
    : ParameterDescriptor(name, false), mDatabaseTypes(databaseTypes), mAllowUndo(allowUndo)
{
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // Joining the set and the library under one lock leaves no gap in which SetSoundLibrary could
    // miss this selector or add it twice. The lock is not recursive, so AddListener must not call
    // back into GetSoundLibrary.
    registry.selectors.insert(this);
    if (registry.library != nullptr)
    {
        registry.library->AddListener(this);
    }
}

DatabaseSelectorParameterDescriptor::~DatabaseSelectorParameterDescriptor()
{
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.selectors.erase(this);
    if (registry.library != nullptr)
    {
        registry.library->RemoveListener(this);
    }
}

// Moves every live selector from the old library to the new one; null only detaches. The old
// library is still called here, so it must be detached before it is destroyed.
void DatabaseSelectorParameterDescriptor::SetSoundLibrary(SoundLibraryBase* library)
{
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    if (registry.library == library)
    {
        return;
    }
    for (auto* selector : registry.selectors)
    {
        if (registry.library != nullptr)
        {
            registry.library->RemoveListener(selector);
        }
        if (library != nullptr)
        {
            library->AddListener(selector);
        }
    }
    registry.library = library;
}

SoundLibraryBase* DatabaseSelectorParameterDescriptor::GetSoundLibrary()
{
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    return registry.library;
}

// Creates each shared descriptor on first request and returns the same one afterwards. Type 0 is
// accepted and has an empty type list, while numbers outside the table give null.
DatabaseSelectorParameterDescriptor* DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(int type)
{
    if (type < 0 || type >= kNumSingleTypes)
    {
        return nullptr;
    }
    // The registry must outlive the instances, which leave it when destroyed.
    Registry();
    // Guarded: the first request may come from several threads at once.
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<DatabaseSelectorParameterDescriptor>> instances;
    std::lock_guard lock(mutex);
    // Looking up the type inserts an empty slot. If construction throws, the slot stays empty and
    // the next request tries again.
    auto& instance = instances[type];
    if (!instance)
    {
        instance = std::make_unique<DatabaseSelectorParameterDescriptor>(
            kSingleTypes[type].name, kTypeLists[type], kSingleTypes[type].allowUndo);
    }
    return instance.get();
}

int64_t DatabaseSelectorParameterDescriptor::GetMaxRowIdValue() const
{
    return Query([](SoundLibraryBase& library) { return static_cast<int64_t>(library.GetMaxRowId()); });
}

// A value of another type becomes 0, the id for no selection. With a highest row of 500, 900
// becomes 500 and -3 becomes 0; without a library the limit is 0, so every id becomes 0. The inner
// max keeps the upper bound from falling below the lower one, which std::clamp does not allow.
void DatabaseSelectorParameterDescriptor::ClipValue(ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt64)
    {
        value.SetInt64(0);
        return;
    }
    value.SetInt64(std::clamp<int64_t>(value.GetInt64(), 0, std::max<int64_t>(0, GetMaxRowIdValue())));
}

// Checks the range only, so an id whose row has been deleted still passes if a higher one exists.
bool DatabaseSelectorParameterDescriptor::IsValidValue(const ParameterValue& value) const
{
    const int64_t id = value.GetInt64();
    return id >= 0 && id <= GetMaxRowIdValue();
}

std::string DatabaseSelectorParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    const int64_t id = value.GetInt64();
    if (id == 0)
    {
        return "None";
    }
    std::string name;
    // The result is ignored: without a library the name stays empty, which differs from "None" for
    // id 0.
    Query([&](SoundLibraryBase& library) { return library.GetNameOfRow(id, name); });
    return name;
}

ParameterValue DatabaseSelectorParameterDescriptor::ConvertValueToStorage(const ParameterValue& value) const
{
    const int64_t id = value.GetInt64();
    // No selection is stored as the null UUID, and ConvertValueFromStorage turns that back into 0
    // without asking the library.
    if (id == 0)
    {
        return ParameterValue(Poco::UUID::null());
    }
    return ParameterValue(Query([id](SoundLibraryBase& library) { return library.GetUuidOfRow(id); }));
}

ParameterValue
DatabaseSelectorParameterDescriptor::ConvertValueFromStorage(const ParameterValue& stored) const
{
    Poco::UUID const uuid = stored.ToUuid();
    if (uuid.isNull())
    {
        return ParameterValue(0LL);
    }
    return ParameterValue(
        Query([&uuid](SoundLibraryBase& library) { return library.GetRowIdWithUuid(uuid); }));
}

// ---------------------------------------------------------------------------

MultiSampleSelectorParameterDescriptor::MultiSampleSelectorParameterDescriptor(const char* name)
    : ParameterDescriptor(name, false)
{
}

// Replaces the lookup for all multisample selectors. An empty function switches it off, and vendor
// UUIDs then read as "None".
void MultiSampleSelectorParameterDescriptor::SetMultiSampleNameLookup(MultiSampleNameLookup lookup)
{
    std::lock_guard lock(gMultiSampleLookupMutex);
    gMultiSampleLookup = std::move(lookup);
}

const int* MultiSampleSelectorParameterDescriptor::GetAssociatedDatabaseTypes() const
{
    return kMultiSampleTypes;
}

// Vendor UUIDs are named by the installed lookup alone and other UUIDs by the library alone.
// Either way a name that is not found gives "None".
std::string MultiSampleSelectorParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    Poco::UUID const uuid = value.GetUuid();
    if (IsVendorUuid(uuid))
    {
        MultiSampleNameLookup lookup;
        {
            // The function is copied under the lock and called after it is released, so a lookup
            // may take its time or install another one without a deadlock.
            std::lock_guard lock(gMultiSampleLookupMutex);
            lookup = gMultiSampleLookup;
        }
        if (lookup)
        {
            if (auto name = lookup(uuid))
            {
                return *name;
            }
        }
        return "None";
    }
    std::string name;
    if (Query([&](SoundLibraryBase& library) { return library.GetNameWithUuid(uuid, name); }))
    {
        return name;
    }
    return "None";
}

ParameterValue
MultiSampleSelectorParameterDescriptor::ConvertValueToStorage(const ParameterValue& value) const
{
    return ParameterValue(value.GetUuid());
}

ParameterValue
MultiSampleSelectorParameterDescriptor::ConvertValueFromStorage(const ParameterValue& stored) const
{
    return ParameterValue(stored.GetUuid());
}

QUORVANE_SHARED_INSTANCE(MultiSampleSelectorParameterDescriptor, MultiSampleSelectorParameterDescriptor,
                         Instance, "MultiSampleSelectorParameterDescriptor");

} // namespace Quorvane
