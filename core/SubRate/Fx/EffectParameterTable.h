#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/SharedInstance.h"
#include "SubRate/Fx/EffectSignalSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace google::protobuf
{
class Message;
}

namespace Quorvane
{
class EffectBase;
struct EffectBaseAudioRateParams;
class ModulationSourceData;

// A parameter member of an effect class, reached from the effect base. Made
// by `EffectMember<&Class::mMember>`; the modulatable view is null for
// parameters that carry no modulations (read-only status values).
struct EffectParameterMember
{
    ParameterBase& (*parameter)(EffectBase& effect);
    ModulatableIntParameterBase* (*modulatable)(EffectBase& effect);
};

namespace EffectParameterDetail
{
template <class> struct MemberTraits;
template <class C, class P> struct MemberTraits<P C::*>
{
    using Class = C;
    using Parameter = P;
};

template <auto Member> ParameterBase& GetParameter(EffectBase& effect)
{
    using Traits = MemberTraits<decltype(Member)>;
    if constexpr (std::is_same_v<typename Traits::Parameter, std::unique_ptr<EffectSignalSource>>)
        return (static_cast<typename Traits::Class&>(effect).*Member)->GetSourceParameter();
    else
        return static_cast<typename Traits::Class&>(effect).*Member;
}

template <auto Member> ModulatableIntParameterBase* GetModulatable(EffectBase& effect)
{
    using Traits = MemberTraits<decltype(Member)>;
    if constexpr (std::is_base_of_v<ModulatableIntParameterBase, typename Traits::Parameter>)
        return &(static_cast<typename Traits::Class&>(effect).*Member);
    else
        return nullptr;
}
} // namespace EffectParameterDetail

template <auto Member>
inline constexpr EffectParameterMember EffectMember{&EffectParameterDetail::GetParameter<Member>,
                                                    &EffectParameterDetail::GetModulatable<Member>};

// A descriptor as a constant table holds it: a shared instance handle or a
// plain pointer, resolved only when an effect is built. None means the
// member arrives initialised (a modulation source selector) and is only
// added as a child.
class EffectDescriptorRef
{
  public:
    constexpr EffectDescriptorRef() = default;
    constexpr EffectDescriptorRef(const ParameterDescriptor* descriptor) : mPlain(descriptor) {}
    template <class T>
    constexpr EffectDescriptorRef(const SharedInstance<T>& shared)
        : mShared(std::addressof(shared)), mResolve(&Resolve<T>)
    {
    }

    const ParameterDescriptor* Get() const { return mResolve != nullptr ? mResolve(mShared) : mPlain; }
    bool IsNone() const { return mResolve == nullptr && mPlain == nullptr; }

  private:
    template <class T> static const ParameterDescriptor* Resolve(const void* shared)
    {
        return std::addressof(static_cast<const SharedInstance<T>*>(shared)->Get());
    }

    const ParameterDescriptor* mPlain = nullptr;
    const void* mShared = nullptr;
    const ParameterDescriptor* (*mResolve)(const void*) = nullptr;
};

// Where a parameter lives in the effect's message: a path of field numbers
// from the effect's own message down to the parameter message (IntParameter,
// BoolParameter, FloatParameter or ModulationSource). A step into a repeated
// field names the element too. No path: the parameter is not stored.
struct EffectStoredField
{
    static constexpr int kMaxDepth = 3;
    uint8_t number[kMaxDepth] = {0, 0, 0};
    int8_t element[kMaxDepth] = {-1, -1, -1};

    constexpr bool IsStored() const { return number[0] != 0; }
};

constexpr EffectStoredField NotStored()
{
    return {};
}
constexpr EffectStoredField Stored(int field)
{
    return {{static_cast<uint8_t>(field), 0, 0}, {-1, -1, -1}};
}
constexpr EffectStoredField Stored(int outer, int field)
{
    return {{static_cast<uint8_t>(outer), static_cast<uint8_t>(field), 0}, {-1, -1, -1}};
}
constexpr EffectStoredField Stored(int outer, int middle, int field)
{
    return {{static_cast<uint8_t>(outer), static_cast<uint8_t>(middle), static_cast<uint8_t>(field)},
            {-1, -1, -1}};
}
// Element `element` of the repeated parameter field `repeated`.
constexpr EffectStoredField StoredElement(int repeated, int element)
{
    return {{static_cast<uint8_t>(repeated), 0, 0}, {static_cast<int8_t>(element), -1, -1}};
}
// Element `element` of the repeated message field `repeated`, then `field` in it.
constexpr EffectStoredField StoredElement(int repeated, int element, int field)
{
    return {{static_cast<uint8_t>(repeated), static_cast<uint8_t>(field), 0},
            {static_cast<int8_t>(element), -1, -1}};
}

// A block word from a parameter's value with its modulations.
using EffectWordConversion = int32_t (*)(const ModulatableIntParameterBase& parameter,
                                         const ModulationSourceData* data);

// The conversions most words use. Anything else is an effect's own function
// of the same form, or a formula in its DoProcessSubRate.
namespace EffectWord
{
// The normalised value as Q31 (100 % gives 0x7FFFFFFF, -100 % 0x80000001).
int32_t Q31(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
// The normalised value doubled into Q31, saturated (100 % gives 0x7FFFFFFF).
int32_t DoubledQ31(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
// 0x7FFFFFFF when the value is nonzero, else 0.
int32_t OnOff(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
// The value in parameter units.
int32_t Value(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
// The value in parameter units as Q14.
int32_t Q14(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
// A frequency in thousandths of a hertz as a phase step per sample (2^32 a
// cycle at 48 kHz).
int32_t PhaseStep(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
// The linear gain of a level whose descriptor is a
// MinusInfinityGainDecibelParameterDescriptor (0 at minus infinity), and
// that gain as Q31 (0 dB gives 0x7FFFFFFF).
float Level(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
int32_t LevelQ31(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
} // namespace EffectWord

// One parameter of an effect: registration, stored form and block word.
struct EffectParameterRow
{
    static constexpr int kNoWord = -1;

    EffectParameterMember member;
    const char* name;
    EffectDescriptorRef descriptor;
    int defaultValue;
    EffectStoredField field = NotStored();
    int blockOffset = kNoWord; // byte of the effect block, wet/dry header at 0
    EffectWordConversion conversion = nullptr;
    Object::Enablement enablement = Object::Enabled;
};

// The words one effect last wrote from a table's rows. A row whose parameter
// has no routes gives the same word while its value and descriptor stay, for
// tables whose conversions read nothing else: that word is written again
// instead of converted.
class EffectParameterWords
{
  public:
    // A table with more words than these converts them all every tick.
    static constexpr int kMaxWords = 16;

    // How often a word was converted (the misses).
    unsigned GetConversionCount() const { return mConversions; }

  private:
    friend class EffectParameterTable;
    // One row with a word, its parameter found once: the members of an
    // effect stay where they are.
    struct Word
    {
        const ModulatableIntParameterBase* parameter = nullptr;
        EffectWordConversion conversion = nullptr;
        int offset = 0;
        const ParameterDescriptor* descriptor = nullptr;
        int value = 0;
        int normalized = 0;
        int32_t word = 0;
        bool valid = false;
    };
    int mNumWords = -1; // -1 until the rows are found; kMaxWords + 1 for a table too large
    Word mWords[kMaxWords];
    unsigned mConversions = 0;
};

// An effect's parameters as rows, in registration order. The effect's
// constructor registers them, Store and Recall move them to and from its
// message (its `common` field through the base), and the block writer fills
// the words that are plain conversions; the effect adds only its formulas.
class EffectParameterTable
{
  public:
    // No parameters of the effect's own (its children carry them).
    constexpr EffectParameterTable() : mRows(nullptr), mNumRows(0) {}
    template <std::size_t N>
    constexpr explicit EffectParameterTable(const EffectParameterRow (&rows)[N])
        : mRows(rows), mNumRows(static_cast<int>(N))
    {
    }
    // With the rows' recall order, where it differs from registration.
    template <std::size_t N, std::size_t M>
    constexpr EffectParameterTable(const EffectParameterRow (&rows)[N], const uint8_t (&recallOrder)[M])
        : mRows(rows), mNumRows(static_cast<int>(N)), mRecallOrder(recallOrder)
    {
        static_assert(N == M, "the recall order names every row once");
    }

    int GetNumRows() const { return mNumRows; }
    const EffectParameterRow& GetRow(int index) const { return mRows[index]; }

    // Registers every row with the effect in order (after the base's own
    // children). Throws std::logic_error for a row the table cannot serve.
    void Register(EffectBase& effect) const { Register(effect, 0, mNumRows); }
    // Rows first .. first + count - 1 only, for effects whose other children
    // sit between their parameters.
    void Register(EffectBase& effect, int first, int count) const;
    void Store(const EffectBase& effect, google::protobuf::Message& message) const;
    // Absent fields recall their message defaults.
    void Recall(EffectBase& effect, const google::protobuf::Message& message) const;
    // Sub-rate: no heap, no lock.
    void WriteWords(const EffectBase& effect, const ModulationSourceData* data,
                    EffectBaseAudioRateParams* block) const;
    // The same words, those of unrouted rows kept in `kept` while their
    // parameter's value and descriptor stay.
    void WriteWords(const EffectBase& effect, const ModulationSourceData* data,
                    EffectBaseAudioRateParams* block, EffectParameterWords& kept) const;

    // The first row whose word does not fit a block of blockSize bytes
    // (or overlaps the wet/dry header), or -1.
    int FindWordOutside(unsigned blockSize) const;

    // One parameter to or from the parameter message its path names below
    // `message`, for the parameters of an effect's own child objects. Absent
    // fields recall their message defaults; a path that is no parameter
    // message of the schema throws std::logic_error.
    static void StoreField(const ModulatableIntParameterBase& parameter, google::protobuf::Message& message,
                           const EffectStoredField& field, const char* name);
    static void RecallField(ModulatableIntParameterBase& parameter, const google::protobuf::Message& message,
                            const EffectStoredField& field, const char* name);

  private:
    const EffectParameterRow* mRows;
    int mNumRows;
    const uint8_t* mRecallOrder = nullptr;
};

} // namespace Quorvane
