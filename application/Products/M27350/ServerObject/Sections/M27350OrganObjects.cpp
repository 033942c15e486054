/*
 * Lookup helpers the panel sections use to reach objects inside a program: children by textual
 * path, integer values, the first patch with its model type, and the rotary speaker insert. They
 * hold no state, and a missing object yields null, 0, false or -1, so callers can chain them
 * without checks in between.
 */
#include "application/Products/M27350/ServerObject/Sections/M27350OrganObjects.h"

#include "Bank/Program.h"
#include "Bank/TrackEffectRack.h"
#include "SubRate/Fx/DynamicInsertEffect.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Fx/EffectBase.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"

#include <cstdlib>
#include <cstring>

namespace Quorvane::M27350
{
// Walks one element per turn: "Macro Modifiers|Assignable|#1|Value" goes through two named
// children, then the child at index 1, then its "Value". An empty path returns the root itself.
Object* FindChildByPath(Object* root, const char* path)
{
    // Rebinding runs on the sub-rate thread: no heap here.
    Object* current = root;
    if (path == nullptr)
        return nullptr;
    char element[kMaxPathElementLength + 1];
    const char* p = path;
    while (current != nullptr && *p != '\0')
    {
        const char* end = std::strchr(p, '|');
        const std::size_t length = end == nullptr ? std::strlen(p) : static_cast<std::size_t>(end - p);
        // Keeps the copy within the stack buffer and leaves one byte for the terminator.
        if (length > kMaxPathElementLength)
            return nullptr;
        std::memcpy(element, p, length);
        element[length] = '\0';
        // A lone "#" is looked up as a name.
        if (length > 1 && element[0] == '#')
        {
            const int index = std::atoi(element + 1);
            current = index >= 0 && index < current->GetNumChildObjects()
                          ? current->GetMutableChildObject(index)
                          : nullptr;
        }
        else
            current = current->GetMutableChildObject(element);
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return current;
}

// On false, `value` is left untouched, so callers set their default beforehand.
bool ReadIntegerValue(const Object* object, int32_t& value)
{
    if (object == nullptr)
        return false;
    const ParameterValue current = object->GetValue();
    if (current.GetType() != ParameterValue::TypeInt32 && current.GetType() != ParameterValue::TypeInt64)
        return false;
    value = current.ToInt32();
    return true;
}

int32_t IntegerValueOrZero(const Object* object)
{
    int32_t value = 0;
    return ReadIntegerValue(object, value) ? value : 0;
}

ProgramPatchBase* GetFirstPatch(Program& program)
{
    Program::PatchList& patches = program.GetPatches();
    if (patches.GetNumPatches() < 1)
        return nullptr;
    DynamicProgramPatch* slot = patches.GetPatch(0);
    return slot != nullptr ? slot->GetPatch() : nullptr;
}

int GetFirstPatchModelType(Program& program)
{
    const ProgramPatchBase* patch = GetFirstPatch(program);
    const VoiceModelBase* model = patch != nullptr ? patch->GetVoiceModel() : nullptr;
    return model != nullptr ? static_cast<int>(model->GetVoiceModelType()) : -1;
}

EffectBase* FindRotarySpeakerEffect(Program& program)
{
    InsertEffectGroup& inserts = program.GetEffectRack().GetInsertEffects();
    // Runs backwards so that the last matching insert wins.
    for (int i = inserts.GetNumChildObjects() - 1; i >= 0; --i)
    {
        DynamicInsertEffect* slot = inserts.GetChild(i);
        EffectBase* effect = slot != nullptr ? slot->GetEffect() : nullptr;
        const EffectAlgorithmBase* algorithm = effect != nullptr ? effect->GetEffectAlgorithm() : nullptr;
        if (algorithm != nullptr &&
            static_cast<int>(algorithm->GetEffectAlgorithmType()) == kRotarySpeakerEffectType)
            return effect;
    }
    return nullptr;
}
} // namespace Quorvane::M27350
