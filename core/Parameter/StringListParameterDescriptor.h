#pragma once

#include <type_traits>

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"

namespace Quorvane
{

// Not constexpr, so a constant table whose rows are wrong does not compile; a
// table built at run time with wrong rows aborts.
[[noreturn]] void StringListTableRowsInvalid();

// A list's texts and stored numbers, one row an entry, and the storage
// converter between the entries' indices and those numbers. A row names its
// engine index or, without one, takes its place in the table as the index;
// every index from 0 to Count - 1 has exactly one row. A stored number that
// no entry has reads as entry Default.
template <typename StoredEnum, typename EngineEnum, int Count, int Default = 0>
class StringListTable : public TableMappingStorageConverter<StoredEnum, EngineEnum, Count, Default>
{
  public:
    struct Row
    {
        constexpr Row(EngineEnum engine, const char* name, StoredEnum stored)
            : mEngine(static_cast<int>(engine)), mPositional(false), mName(name), mStored(stored)
        {
        }
        constexpr Row(const char* name, StoredEnum stored)
            : mEngine(0), mPositional(true), mName(name), mStored(stored)
        {
        }

        int mEngine;
        bool mPositional;
        const char* mName;
        StoredEnum mStored;
    };

    using Names = const char* const[Count];

    constexpr explicit StringListTable(const Row (&rows)[Count])
    {
        bool seen[Count]{};
        for (int i = 0; i < Count; ++i)
        {
            const int engine = rows[i].mPositional ? i : rows[i].mEngine;
            if (engine < 0 || engine >= Count || seen[engine] || rows[i].mName == nullptr)
            {
                StringListTableRowsInvalid();
            }
            seen[engine] = true;
            this->SetEntry(engine, rows[i].mStored);
            mNames[engine] = rows[i].mName;
        }
    }

    // Texts alone: each entry is stored as its own index.
    constexpr explicit StringListTable(const Names& names)
    {
        for (int i = 0; i < Count; ++i)
        {
            if (names[i] == nullptr)
            {
                StringListTableRowsInvalid();
            }
            this->SetEntry(i, static_cast<StoredEnum>(i));
            mNames[i] = names[i];
        }
    }

    // Spelled out: gcc 12 refuses a constant table whose implicit virtual
    // destructor it has not defined yet.
    constexpr ~StringListTable() override = default;

    constexpr const Names& GetNames() const { return mNames; }

  private:
    const char* mNames[Count]{};
};

// A list descriptor over a StringListTable: its texts, its range and its
// storage all come from the table.
template <const auto& Table> class StringListParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter = std::remove_cvref_t<decltype(Table)>;
    static constexpr int kCount = StorageConverter::kCount;

    explicit StringListParameterDescriptor(const char* name, bool canModulate = false)
        : FixedStringListParameterDescriptor(name, kNames, kCount, &Table, canModulate)
    {
    }
    // Offers the first `count` entries; storage still maps all of them.
    StringListParameterDescriptor(const char* name, int count, bool canModulate)
        : FixedStringListParameterDescriptor(name, kNames, count, &Table, canModulate)
    {
    }

    static constexpr const typename StorageConverter::Names& kNames = Table.GetNames();
    static constexpr const StorageConverter& sStorageConverter = Table;
};

} // namespace Quorvane
