#pragma once

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class EffectBase;
class Object;
class Program;
class ProgramPatchBase;
} // namespace Quorvane

namespace Quorvane::M27350
{
// The three organ models the panel knows, by voice-model type.
enum OrganModelType : int
{
    OrganModelTW3 = 3,
    OrganModelJexBelvontaine = 8,
    OrganModelComboCompact = 9,
};

// The effect algorithm type of the rotary speaker insert.
constexpr int kRotarySpeakerEffectType = 66;

// A child reached by names joined with "|"; an element "#n" is the child at
// index n. Null for a null path, and as soon as one element is missing or is longer than
// kMaxPathElementLength.
constexpr std::size_t kMaxPathElementLength = 63;
Object* FindChildByPath(Object* root, const char* path);

// False for a missing object and for a value that is no integer.
bool ReadIntegerValue(const Object* object, int32_t& value);
// The integer value, 0 for a missing object or another kind of value.
int32_t IntegerValueOrZero(const Object* object);

// The patch object of the program's first patch slot, or null.
ProgramPatchBase* GetFirstPatch(Program& program);
// Its voice-model type, -1 without a patch or model.
int GetFirstPatchModelType(Program& program);

// The last insert effect of the program's rack whose algorithm is the
// rotary speaker, or null.
EffectBase* FindRotarySpeakerEffect(Program& program);
} // namespace Quorvane::M27350
