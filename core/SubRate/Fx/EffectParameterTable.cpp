/*
 * Serves an effect's parameter rows: registers them, moves them to and from the effect's protobuf
 * message by reflection, and writes their converted values into the audio-rate block. Storing and
 * recalling first check a row's path against the schema, then walk the actual message to the leaf,
 * then pick the transfer by the leaf's type. Register must have accepted the rows before words are
 * written, since the writers use the modulatable pointers untested. Words are either all converted
 * on each call or reused from an EffectParameterWords, which binds to its effect and table on
 * first use and must not be shared between effects.
 */
#include "SubRate/Fx/EffectParameterTable.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ParameterValue.pb.h"
#include "SubRate/Fx/EffectBase.h"
#include "SubRate/Fx/EffectCommon.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Modulation/ModulationSource.pb.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, so that no helper meets a namesake when sources compile in batches.
namespace EffectParameterTableImpl
{
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// The message field of one step of a path, or null when the schema has no
// such message field (a table fault, caught at registration).
const FieldDescriptor* StepField(const Descriptor* descriptor, int number, bool repeated)
{
    // An unknown number gives null. The repeated flag has to match as well, because protobuf
    // reflection treats a singular accessor used on a repeated field, or the reverse, as a fatal
    // error.
    const FieldDescriptor* field = descriptor->FindFieldByNumber(number);
    if (field == nullptr || field->type() != FieldDescriptor::TYPE_MESSAGE ||
        field->is_repeated() != repeated)
        return nullptr;
    return field;
}

bool IsParameterMessage(const Descriptor* descriptor)
{
    // A generated message type has one descriptor object, so comparing pointers identifies the
    // type.
    return descriptor == TavuProtocolMessage::IntParameter::descriptor() ||
           descriptor == TavuProtocolMessage::BoolParameter::descriptor() ||
           descriptor == TavuProtocolMessage::FloatParameter::descriptor() ||
           descriptor == TavuProtocolMessage::ModulationSource::descriptor();
}

// The leaf's descriptor, or null when the path does not lead to a parameter
// message of this schema.
const Descriptor* LeafDescriptor(const Descriptor* descriptor, const EffectStoredField& path)
{
    // Zero ends a short path, which is unambiguous because protobuf field numbers start at 1.
    // Stored(5, 2) holds {5, 2, 0}, so the loop takes two steps and stops.
    for (int depth = 0; depth < EffectStoredField::kMaxDepth && path.number[depth] != 0; ++depth)
    {
        // An element index of 0 or more marks a repeated step, -1 a singular one. StoredElement(3,
        // 1, 2) first asks for repeated field 3, then for singular field 2 inside it.
        const FieldDescriptor* field = StepField(descriptor, path.number[depth], path.element[depth] >= 0);
        if (field == nullptr)
            return nullptr;
        descriptor = field->message_type();
    }
    return IsParameterMessage(descriptor) ? descriptor : nullptr;
}

// Creates whatever is absent along the path, so it changes the message even before a value is
// stored. The result points into the message, which keeps ownership.
Message* MutableLeaf(Message& message, const EffectStoredField& path)
{
    Message* at = &message;
    for (int depth = 0; depth < EffectStoredField::kMaxDepth && path.number[depth] != 0; ++depth)
    {
        const int element = path.element[depth];
        const FieldDescriptor* field = StepField(at->GetDescriptor(), path.number[depth], element >= 0);
        if (field == nullptr)
            return nullptr;
        const google::protobuf::Reflection* reflection = at->GetReflection();
        if (element < 0)
        {
            at = reflection->MutableMessage(at, field);
            continue;
        }
        // Appends until the wanted index exists. Element 2 of an empty field adds three elements;
        // 0 and 1 keep their defaults unless other rows fill them, so rows may be stored in any
        // element order.
        while (reflection->FieldSize(*at, field) <= element)
            reflection->AddMessage(at, field);
        at = reflection->MutableRepeatedMessage(at, field, element);
    }
    return at;
}

// Absent fields and elements give the message type's default instance.
const Message* LeafOf(const Message& message, const EffectStoredField& path)
{
    // Takes the same steps as MutableLeaf but only reads, so recalling from a sparse message adds
    // nothing to it.
    const Message* at = &message;
    for (int depth = 0; depth < EffectStoredField::kMaxDepth && path.number[depth] != 0; ++depth)
    {
        const int element = path.element[depth];
        const FieldDescriptor* field = StepField(at->GetDescriptor(), path.number[depth], element >= 0);
        if (field == nullptr)
            return nullptr;
        const google::protobuf::Reflection* reflection = at->GetReflection();
        // Reflection must not be asked for an element past the end, so a list shorter than the
        // path expects yields the type's prototype instead. With two elements present, element 2
        // takes that route, and any further step reads defaults from the prototype.
        if (element < 0)
            at = &reflection->GetMessage(*at, field);
        else if (element < reflection->FieldSize(*at, field))
            at = &reflection->GetRepeatedMessage(*at, field, element);
        else
            at = google::protobuf::MessageFactory::generated_factory()->GetPrototype(field->message_type());
    }
    return at;
}

// The static casts are valid because the descriptor is compared first. A leaf of any other type is
// left untouched without an error, so this list, the one in RecallLeaf and IsParameterMessage must
// be extended together.
void StoreLeaf(const ModulatableIntParameterBase& parameter, Message& leaf)
{
    const Descriptor* type = leaf.GetDescriptor();
    if (type == TavuProtocolMessage::IntParameter::descriptor())
        parameter.StoreParameter(static_cast<TavuProtocolMessage::IntParameter*>(&leaf));
    else if (type == TavuProtocolMessage::BoolParameter::descriptor())
        parameter.StoreParameter(static_cast<TavuProtocolMessage::BoolParameter*>(&leaf));
    else if (type == TavuProtocolMessage::FloatParameter::descriptor())
        parameter.StoreParameter(static_cast<TavuProtocolMessage::FloatParameter*>(&leaf));
    else if (type == TavuProtocolMessage::ModulationSource::descriptor())
    {
        // A modulation source message takes the bare number. A storage value that is not a 32-bit
        // integer is written as 0.
        const ParameterValue stored = parameter.GetValueForStorage();
        static_cast<TavuProtocolMessage::ModulationSource&>(leaf).set_type(
            stored.GetType() == ParameterValue::TypeInt32 ? stored.GetInt32() : 0);
    }
}

void RecallLeaf(ModulatableIntParameterBase& parameter, const Message& leaf)
{
    const Descriptor* type = leaf.GetDescriptor();
    if (type == TavuProtocolMessage::IntParameter::descriptor())
        parameter.RecallParameter(static_cast<const TavuProtocolMessage::IntParameter&>(leaf));
    else if (type == TavuProtocolMessage::BoolParameter::descriptor())
        parameter.RecallParameter(static_cast<const TavuProtocolMessage::BoolParameter&>(leaf));
    else if (type == TavuProtocolMessage::FloatParameter::descriptor())
        parameter.RecallParameter(static_cast<const TavuProtocolMessage::FloatParameter&>(leaf));
    else if (type == TavuProtocolMessage::ModulationSource::descriptor())
        parameter.SetValueFromStorage(
            ParameterValue(static_cast<std::int32_t>(
                static_cast<const TavuProtocolMessage::ModulationSource&>(leaf).type())),
            false);
}

// Does not return, so callers can use a pointer right after the test that refuses null. A row
// without a name is reported with an empty one, as building a string from null is undefined.
[[noreturn]] void Refuse(const EffectParameterRow& row, const char* why)
{
    throw std::logic_error(std::string("effect parameter \"") + (row.name != nullptr ? row.name : "") +
                           "\": " + why);
}
} // namespace EffectParameterTableImpl

using namespace EffectParameterTableImpl;

namespace EffectWord
{
int32_t Q31(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return Q30ToQ31(parameter.GetValueWithModulationsNormalizedQ30(data));
}

int32_t DoubledQ31(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // In Q30, 1.0 is 0x40000000, and twice that does not fit a signed 32-bit word, hence the
    // saturation. Half of it, 0x20000000, doubles to 0x40000000 unclipped.
    return EffectFixedPoint::SaturatingDouble(parameter.GetValueWithModulationsNormalizedQ30(data));
}

int32_t OnOff(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Tests the modulated value, so a modulation can switch the word even while the parameter's
    // own value stays. Negative values count as on.
    return parameter.GetValueWithModulations(data) != 0 ? kQ31Max : 0;
}

int32_t Value(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return parameter.GetValueWithModulations(data);
}

int32_t Q14(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return parameter.GetValueWithModulationsQ14(data);
}

int32_t PhaseStep(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Passing Q14 keeps fractions of a millihertz that modulations produce. For 1 Hz the input is
    // 1000 x 16384, and the step at 2^32 a cycle is about 89478 per sample.
    return EffectFixedPoint::PhaseStepFromMilliHertzQ14(parameter.GetValueWithModulationsQ14(data));
}

float Level(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The cast is unchecked: using this conversion in a row with another kind of descriptor is
    // undefined behaviour.
    const auto* descriptor =
        static_cast<const MinusInfinityGainDecibelParameterDescriptor*>(parameter.GetParameterDescriptor());
    // The unmodulated value and the modulation sum go in separately, leaving the descriptor to
    // combine them.
    return descriptor->GetLevelWithModulationsFloat(parameter.GetInt(),
                                                    parameter.GetModulationsSumNormalizedQ30(data));
}

int32_t LevelQ31(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return FloatToQ31(Level(parameter, data));
}
} // namespace EffectWord

void EffectParameterTable::Register(EffectBase& effect, int first, int count) const
{
    // Stops at the end of the table, so a count that is too large is harmless; first must not be
    // negative.
    for (int i = first; i < first + count && i < mNumRows; ++i)
    {
        const EffectParameterRow& row = mRows[i];
        ParameterBase& parameter = row.member.parameter(effect);
        ModulatableIntParameterBase* modulatable = row.member.modulatable(effect);
        // Both WriteWords functions dereference the modulatable pointer without a test and depend
        // on this check.
        if ((row.field.IsStored() || row.conversion != nullptr) && modulatable == nullptr)
            Refuse(row, "stored or written parameters must be modulatable integers");
        // Refuses a row with just one of the two. A conversion alone would write at offset -1, in
        // front of the block, and an offset alone would never be written.
        if ((row.blockOffset != EffectParameterRow::kNoWord) != (row.conversion != nullptr))
            Refuse(row, "a block word needs both its offset and its conversion");
        if (row.descriptor.IsNone())
        {
            // The parameter is already initialised, so the row's default value is not applied;
            // only its enablement is.
            parameter.SetEnabled(row.enablement == Object::Enabled);
            effect.AddChildObject(&parameter);
        }
        else
        {
            effect.RegisterParameter(parameter, row.name, row.descriptor.Get(),
                                     ParameterValue(row.defaultValue), row.enablement);
        }
    }
}

void EffectParameterTable::Store(const EffectBase& effect, google::protobuf::Message& message) const
{
    // The row accessors take a mutable effect, although the parameters are only read here.
    auto& mutableEffect = const_cast<EffectBase&>(effect);
    // A message type without a common field skips the base's part.
    if (const FieldDescriptor* common = EffectStorageUtil::FindEffectCommonField(message.GetDescriptor()))
        effect.StoreCommon(static_cast<TavuProtocolMessage::EffectCommon&>(
            *message.GetReflection()->MutableMessage(&message, common)));
    for (int i = 0; i < mNumRows; ++i)
    {
        const EffectParameterRow& row = mRows[i];
        if (!row.field.IsStored())
            continue;
        ModulatableIntParameterBase* parameter = row.member.modulatable(mutableEffect);
        // Looks at the schema only, so a bad path is refused before MutableLeaf creates anything
        // for this row. It also means the leaf below cannot be null, since both functions take the
        // same steps. Rows stored earlier stay in the message when this throws.
        if (parameter == nullptr || LeafDescriptor(message.GetDescriptor(), row.field) == nullptr)
            Refuse(row, "the stored field is not a parameter message of the effect's schema");
        StoreLeaf(*parameter, *MutableLeaf(message, row.field));
    }
}

void EffectParameterTable::Recall(EffectBase& effect, const google::protobuf::Message& message) const
{
    if (const FieldDescriptor* common = EffectStorageUtil::FindEffectCommonField(message.GetDescriptor()))
        effect.RecallCommon(static_cast<const TavuProtocolMessage::EffectCommon&>(
            message.GetReflection()->GetMessage(message, common)));
    for (int i = 0; i < mNumRows; ++i)
    {
        // Entry i of the recall order is the row to recall at step i: {2, 0, 1} starts with row 2.
        // Its entries must be below the number of rows.
        const EffectParameterRow& row = mRows[mRecallOrder != nullptr ? mRecallOrder[i] : i];
        if (!row.field.IsStored())
            continue;
        ModulatableIntParameterBase* parameter = row.member.modulatable(effect);
        if (parameter == nullptr || LeafDescriptor(message.GetDescriptor(), row.field) == nullptr)
            Refuse(row, "the stored field is not a parameter message of the effect's schema");
        // An absent field still resets the parameter to the message default rather than leaving
        // its current value.
        RecallLeaf(*parameter, *LeafOf(message, row.field));
    }
}

void EffectParameterTable::WriteWords(const EffectBase& effect, const ModulationSourceData* data,
                                      EffectBaseAudioRateParams* block) const
{
    auto& mutableEffect = const_cast<EffectBase&>(effect);
    auto* bytes = reinterpret_cast<uint8_t*>(block);
    for (int i = 0; i < mNumRows; ++i)
    {
        const EffectParameterRow& row = mRows[i];
        if (row.conversion == nullptr)
            continue;
        const int32_t word = row.conversion(*row.member.modulatable(mutableEffect), data);
        // Offsets count bytes from the start of the block. Copying the bytes avoids aliasing and
        // alignment trouble, and the word lands in the machine's own byte order.
        std::memcpy(bytes + row.blockOffset, &word, sizeof word);
    }
}

void EffectParameterTable::WriteWords(const EffectBase& effect, const ModulationSourceData* data,
                                      EffectBaseAudioRateParams* block, EffectParameterWords& kept) const
{
    // First call with this object: finds the rows that have words and remembers their parameters.
    // The pointers are not looked up again, so the effect must outlive the kept words and stay in
    // place.
    if (kept.mNumWords < 0)
    {
        auto& mutableEffect = const_cast<EffectBase&>(effect);
        int n = 0;
        // Counts one word past the limit on purpose. With 16 slots, a 17th word is counted but not
        // kept, and n = 17 marks the table as too large.
        for (int i = 0; i < mNumRows && n <= EffectParameterWords::kMaxWords; ++i)
        {
            const EffectParameterRow& row = mRows[i];
            if (row.conversion == nullptr)
                continue;
            // The remaining members take their defaults, so valid is false and the word is
            // converted on its first use.
            if (n < EffectParameterWords::kMaxWords)
                kept.mWords[n] = {row.member.modulatable(mutableEffect), row.conversion, row.blockOffset};
            ++n;
        }
        kept.mNumWords = n;
    }
    // The conversions made on this path are not added to the conversion count.
    if (kept.mNumWords > EffectParameterWords::kMaxWords)
    {
        WriteWords(effect, data, block);
        return;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(block);
    for (int i = 0; i < kept.mNumWords; ++i)
    {
        EffectParameterWords::Word& last = kept.mWords[i];
        const ModulatableIntParameterBase& parameter = *last.parameter;
        // A parameter with child objects may depend on the modulation data, which the comparison
        // below does not cover, so it is converted on each call. Clearing valid forces a fresh
        // conversion once the children are gone. These conversions are not counted either.
        if (parameter.GetNumChildObjectsUnlocked() != 0)
        {
            last.valid = false;
            const int32_t word = last.conversion(parameter, data);
            std::memcpy(bytes + last.offset, &word, sizeof word);
            continue;
        }
        // Not a virtual call: no integer parameter has a descriptor of its own.
        const ParameterDescriptor* descriptor = parameter.ParameterBase::GetParameterDescriptor();
        const int value = parameter.GetInt();
        const int normalized = parameter.GetValueNormalizedQ30();
        // All three must match for the kept word to be reused. The same integer can normalise
        // differently under another descriptor, so comparing the value alone could leave a stale
        // word.
        if (!last.valid || last.descriptor != descriptor || last.value != value ||
            last.normalized != normalized)
        {
            last.descriptor = descriptor;
            last.value = value;
            last.normalized = normalized;
            last.word = last.conversion(parameter, data);
            last.valid = true;
            ++kept.mConversions;
        }
        // Written even when nothing changed, so the caller may pass a different or cleared block
        // each time.
        std::memcpy(bytes + last.offset, &last.word, sizeof last.word);
    }
}

void EffectParameterTable::StoreField(const ModulatableIntParameterBase& parameter,
                                      google::protobuf::Message& message, const EffectStoredField& field,
                                      const char* name)
{
    // Checked on each call because this function is static and has no registered row to rely on.
    // The name serves only the error text and may be null.
    if (LeafDescriptor(message.GetDescriptor(), field) == nullptr)
        throw std::logic_error(std::string("parameter \"") + (name != nullptr ? name : "") +
                               "\": the stored field is not a parameter message of the schema");
    StoreLeaf(parameter, *MutableLeaf(message, field));
}

void EffectParameterTable::RecallField(ModulatableIntParameterBase& parameter,
                                       const google::protobuf::Message& message,
                                       const EffectStoredField& field, const char* name)
{
    // Checks the schema, not the contents, so a valid path to an absent field passes and LeafOf
    // then supplies the defaults.
    if (LeafDescriptor(message.GetDescriptor(), field) == nullptr)
        throw std::logic_error(std::string("parameter \"") + (name != nullptr ? name : "") +
                               "\": the stored field is not a parameter message of the schema");
    RecallLeaf(parameter, *LeafOf(message, field));
}

int EffectParameterTable::FindWordOutside(unsigned blockSize) const
{
    constexpr int kHeader = 8;
    for (int i = 0; i < mNumRows; ++i)
    {
        const EffectParameterRow& row = mRows[i];
        if (row.conversion == nullptr)
            continue;
        // The header test comes first and catches negative offsets before the cast to unsigned. In
        // a 32-byte block, offset 28 fits exactly (28 + 4 = 32), 32 runs past the end, 30 is
        // misaligned and 4 overlaps the header.
        if (row.blockOffset < kHeader || row.blockOffset % 4 != 0 ||
            static_cast<unsigned>(row.blockOffset) + 4 > blockSize)
            return i;
    }
    return -1;
}

} // namespace Quorvane
