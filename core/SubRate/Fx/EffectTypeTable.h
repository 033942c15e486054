#pragma once

namespace Quorvane
{

// Which field of the Effect message's oneof stores each Effect Type, and the
// display name of the type's algorithm. The algorithm registry and the
// storage dispatch read this table; they keep no copy of it.
class EffectTypeTable
{
  public:
    EffectTypeTable() = delete;

    static constexpr int kNumEffectTypes = 88;
    // The oneof field of the bypass effect, also the entry of a type that
    // has no field of its own.
    static constexpr int kBypassFieldNumber = 10;

    struct Entry
    {
        int fieldNumber;
        // Null for the types that have a message but no algorithm.
        const char* algorithmName;
    };

    static const Entry kEntries[kNumEffectTypes];

    // The field of an Effect Type; the bypass field for a type outside the
    // table.
    static int GetFieldNumber(int effectType);
    // The display name of an Effect Type's algorithm, or null.
    static const char* GetAlgorithmName(int effectType);
    // The first Effect Type, counting up from 0, stored in a field; 0 (the
    // bypass effect) for a field no type uses.
    static int GetEffectTypeOfField(int fieldNumber);
    // Whether a type has its own field (all but the bypass effect and the
    // types stored without one).
    static bool HasOwnField(int effectType);
};

} // namespace Quorvane
