/*
 * Carries playing settings of the organ, electric piano and key layer tracks from one program to
 * another through a single mutex-guarded record. Save reads the values out of a program's object
 * tree and Restore writes them into a program, so Save has to run first for the values to mean
 * anything. Organ values go through numbered slots shared by the organ models: a table per model
 * ties each slot to an object path, which lets a setting saved from one model land on its
 * counterpart in another. The electric piano keeps one on/off value, and the key layer track keeps
 * one value per macro.
 */
#include "application/Products/M27350/ServerObject/M27350ProgramCarryOver.h"

#include "Bank/Program.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/EffectBase.h"
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganObjects.h"

#include <iterator>

namespace Quorvane::M27350
{
namespace
{
// Decides how a slot's value is converted in SaveOrgan and RestoreOrgan. The conversions let
// on/off stops share slots with drawbars: a stop saved as 8 comes back as level 8 on a drawbar,
// while a drawbar at 3 turns a stop on, and saving that stop again gives 8, not 3.
enum class SlotKind
{
    AsIs,     // saved and restored as it is
    ToneStop, // a stop on (1) is saved as 8; any other slot value than 0 restores it on
    OnFlag,   // saved as 1 when the value is 1, else 0; restored as it is
    SaveOnly, // saved as it is, never restored
    Fixed,    // no object: saved as the fixed value, never restored
};

struct OrganSlot
{
    // Index into the record's organ and organValid arrays. The same number in two tables links the
    // two settings, so renumbering an entry in one table changes what carries over between models.
    int slot;
    // Null for Fixed entries, so the kind must be checked before the path is used.
    const char* path; // below the organ patch
    SlotKind kind;
    int32_t fixed;
};

// Expands to nine consecutive slots, so 0 fills slots 0 to 8 and 9 fills 9 to 17. The path is
// built by joining adjacent literals, so the manual must be passed as a string literal.
#define CARRY_TW3_DRAWBARS(first, manual)                                                                    \
    {first + 0, "Oscillator|" manual "|Drawbar Sets|#0|16'", SlotKind::AsIs, 0},                             \
        {first + 1, "Oscillator|" manual "|Drawbar Sets|#0|5 1/3'", SlotKind::AsIs, 0},                      \
        {first + 2, "Oscillator|" manual "|Drawbar Sets|#0|8'", SlotKind::AsIs, 0},                          \
        {first + 3, "Oscillator|" manual "|Drawbar Sets|#0|4'", SlotKind::AsIs, 0},                          \
        {first + 4, "Oscillator|" manual "|Drawbar Sets|#0|2 2/3'", SlotKind::AsIs, 0},                      \
        {first + 5, "Oscillator|" manual "|Drawbar Sets|#0|2'", SlotKind::AsIs, 0},                          \
        {first + 6, "Oscillator|" manual "|Drawbar Sets|#0|1 3/5'", SlotKind::AsIs, 0},                      \
        {first + 7, "Oscillator|" manual "|Drawbar Sets|#0|1 1/3'", SlotKind::AsIs, 0},                      \
    {                                                                                                        \
        first + 8, "Oscillator|" manual "|Drawbar Sets|#0|1'", SlotKind::AsIs, 0                             \
    }

// Each table lists the model's slots in the order they are restored.
const OrganSlot kTW3Slots[] = {
    CARRY_TW3_DRAWBARS(0, "Lower Drawbars"),
    CARRY_TW3_DRAWBARS(9, "Upper Drawbars"),
    {18, "Manual|Manual Select", SlotKind::AsIs, 0},
    {19, "Manual|Split On/Off", SlotKind::AsIs, 0},
    {20, "Manual|Split Point", SlotKind::AsIs, 0},
    {21, "Percussion|On/Off", SlotKind::AsIs, 0},
    {22, "Vibrato/Chorus|Upper On/Off", SlotKind::AsIs, 0},
    {23, "Vibrato/Chorus|Lower On/Off", SlotKind::AsIs, 0},
    {24, "Rotary|On/Off", SlotKind::AsIs, 0},
    {25, "Rotary|Speed Switch", SlotKind::AsIs, 0},
};
#undef CARRY_TW3_DRAWBARS

#define CARRY_JEX_LOWER "Drawbars|Lower|Drawbar Sets|#0|"
#define CARRY_JEX_UPPER "Drawbars|Upper|Drawbar Sets|#0|"
// Slots this model has no control for are Fixed at 0, so a following model that uses them gets a
// defined value: slot 21, for example, switches the TW3 percussion off. The single vibrato switch
// is saved to both 22 and 23 but restored from 22 alone; otherwise slot 23, coming later, would
// overwrite it.
const OrganSlot kJexSlots[] = {
    {0, CARRY_JEX_LOWER "16'", SlotKind::AsIs, 0},
    {1, CARRY_JEX_LOWER "8'", SlotKind::AsIs, 0},
    {2, CARRY_JEX_LOWER "4'", SlotKind::AsIs, 0},
    {5, CARRY_JEX_LOWER "IV", SlotKind::AsIs, 0},
    {6, CARRY_JEX_LOWER "Flute", SlotKind::AsIs, 0},
    {7, CARRY_JEX_LOWER "Reed", SlotKind::AsIs, 0},
    {9, CARRY_JEX_UPPER "16'", SlotKind::AsIs, 0},
    {10, CARRY_JEX_UPPER "8'", SlotKind::AsIs, 0},
    {11, CARRY_JEX_UPPER "4'", SlotKind::AsIs, 0},
    {12, CARRY_JEX_UPPER "II", SlotKind::AsIs, 0},
    {13, CARRY_JEX_UPPER "III", SlotKind::AsIs, 0},
    {15, CARRY_JEX_UPPER "Flute", SlotKind::AsIs, 0},
    {16, CARRY_JEX_UPPER "Reed", SlotKind::AsIs, 0},
    {18, "Manual|Manual Select", SlotKind::AsIs, 0},
    {19, "Manual|Split On/Off", SlotKind::AsIs, 0},
    {20, "Manual|Split Point", SlotKind::AsIs, 0},
    {22, "Vibrato|On/Off", SlotKind::AsIs, 0},
    {23, "Vibrato|On/Off", SlotKind::SaveOnly, 0},
    {3, nullptr, SlotKind::Fixed, 0},
    {4, nullptr, SlotKind::Fixed, 0},
    {8, nullptr, SlotKind::Fixed, 0},
    {14, nullptr, SlotKind::Fixed, 0},
    {17, nullptr, SlotKind::Fixed, 0},
    {21, nullptr, SlotKind::Fixed, 0},
};
#undef CARRY_JEX_LOWER
#undef CARRY_JEX_UPPER

#define CARRY_ZR1_SET "Tone Mixer|Tone Stop Sets|#0|"
// The booster's Enable in slot 21 is restored before its amount in slot 17, as the order of
// entries is the order of writes. Slot 20 is fixed at 60, which becomes the split point when one
// of the other two models is restored next.
const OrganSlot kComboSlots[] = {
    {0, CARRY_ZR1_SET "Tone Stops|Bass 16", SlotKind::ToneStop, 0},
    {1, CARRY_ZR1_SET "Tone Stops|Strings 16", SlotKind::ToneStop, 0},
    {2, CARRY_ZR1_SET "Tone Stops|Flute 8", SlotKind::ToneStop, 0},
    {3, CARRY_ZR1_SET "Tone Stops|Oboe 8", SlotKind::ToneStop, 0},
    {4, CARRY_ZR1_SET "Tone Stops|Trumpet 8", SlotKind::ToneStop, 0},
    {5, CARRY_ZR1_SET "Tone Stops|Strings 8", SlotKind::ToneStop, 0},
    {6, CARRY_ZR1_SET "Tone Stops|Flute 4", SlotKind::ToneStop, 0},
    {7, CARRY_ZR1_SET "Tone Stops|Piccolo 4", SlotKind::ToneStop, 0},
    {8, CARRY_ZR1_SET "Tone Stops|Strings 4", SlotKind::ToneStop, 0},
    {9, CARRY_ZR1_SET "Multi-tone-Booster|16", SlotKind::ToneStop, 0},
    {10, CARRY_ZR1_SET "Multi-tone-Booster|8", SlotKind::ToneStop, 0},
    {11, CARRY_ZR1_SET "Multi-tone-Booster|4", SlotKind::ToneStop, 0},
    {21, CARRY_ZR1_SET "Multi-tone-Booster|Enable", SlotKind::OnFlag, 0},
    {17, "Tone Mixer|Multi-tone-Booster Amount", SlotKind::AsIs, 0},
    {22, "Vibrato|On/Off", SlotKind::AsIs, 0},
    {23, "Vibrato|On/Off", SlotKind::SaveOnly, 0},
    {12, nullptr, SlotKind::Fixed, 0},
    {13, nullptr, SlotKind::Fixed, 0},
    {14, nullptr, SlotKind::Fixed, 0},
    {15, nullptr, SlotKind::Fixed, 0},
    {16, nullptr, SlotKind::Fixed, 0},
    {18, nullptr, SlotKind::Fixed, 0},
    {19, nullptr, SlotKind::Fixed, 0},
    {20, nullptr, SlotKind::Fixed, 60},
};
#undef CARRY_ZR1_SET

constexpr int kRotaryEnableSlot = 24;
constexpr int kRotarySpeedSlot = 25;

struct OrganTable
{
    int model;
    const OrganSlot* slots;
    int count;
    bool rotaryEffect; // slots 24 and 25 come from the rotary speaker insert
};

// TW3 has the flag off because its own table already covers slots 24 and 25; with it on,
// SaveRotaryEffect would overwrite the values just read from the patch.
const OrganTable kOrganTables[] = {
    {OrganModelTW3, kTW3Slots, static_cast<int>(std::size(kTW3Slots)), false},
    {OrganModelJexBelvontaine, kJexSlots, static_cast<int>(std::size(kJexSlots)), true},
    {OrganModelComboCompact, kComboSlots, static_cast<int>(std::size(kComboSlots)), true},
};

// The key/layer bars' macros.
const char* const* const kMacroPaths = KeyLayerSection::kBarTargetPaths;
// The macro loops index the bar path table up to kNumMacros, and the table is reached through a
// plain pointer that has lost its size, so a mismatch has to be caught here.
static_assert(ProgramCarryOver::kNumMacros == KeyLayerSection::kNumBars);
constexpr const char* kPreampVibratoPath = "Patches|#0|Object|Preamp|Vibrato On/Off";
constexpr const char* kFirstAssignablePath = "Macro Modifiers|Assignable|#0|Value";

// Returns null for a model without a table; the callers then carry only the rotary speaker slots.
const OrganTable* FindOrganTable(int model)
{
    for (const OrganTable& table : kOrganTables)
        if (table.model == model)
            return &table;
    return nullptr;
}

// Skips a null object, so a setting the new program lacks is passed over and the rest are still
// restored.
void SetInternal(Object* object, int32_t value)
{
    if (object != nullptr)
        object->SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

void SaveRotaryEffect(Program& program, ProgramCarryOver::Record& record)
{
    // Both slots are set to 0 and marked valid before the lookup, so a program without a rotary
    // speaker counts as off and slow to change nothing: a later program that has one gets 0 in
    // both, not values left from an earlier save.
    record.organ[kRotaryEnableSlot] = 0;
    record.organ[kRotarySpeedSlot] = 0;
    record.organValid[kRotaryEnableSlot] = true;
    record.organValid[kRotarySpeedSlot] = true;
    EffectBase* effect = FindRotarySpeakerEffect(program);
    if (effect == nullptr)
        return;
    record.organ[kRotaryEnableSlot] = IntegerValueOrZero(FindChildByPath(effect, "Enable")) == 1 ? 1 : 0;
    record.organ[kRotarySpeedSlot] = IntegerValueOrZero(FindChildByPath(effect, "Rotary|Speed Switch"));
}

void RestoreRotaryEffect(Program& program, const ProgramCarryOver::Record& record)
{
    EffectBase* effect = FindRotarySpeakerEffect(program);
    if (effect == nullptr)
        return;
    if (record.organValid[kRotaryEnableSlot])
        SetInternal(FindChildByPath(effect, "Enable"), record.organ[kRotaryEnableSlot]);
    if (record.organValid[kRotarySpeedSlot])
        SetInternal(FindChildByPath(effect, "Rotary|Speed Switch"), record.organ[kRotarySpeedSlot]);
}

// Copies the first patch's settings into the record. Without a patch the record stays as it was,
// rotary slots included. With a model that has no table, slots 0 to 23 keep their earlier values
// and valid flags.
void SaveOrgan(Program& program, ProgramCarryOver::Record& record)
{
    ProgramPatchBase* patch = GetFirstPatch(program);
    if (patch == nullptr)
        return;
    const OrganTable* table = FindOrganTable(GetFirstPatchModelType(program));
    if (table != nullptr)
    {
        for (int i = 0; i < table->count; ++i)
        {
            const OrganSlot& entry = table->slots[i];
            int32_t value = entry.fixed;
            // The kind is tested first, so the null path of a Fixed entry is never looked up and
            // its fixed value always counts as valid.
            bool valid =
                entry.kind == SlotKind::Fixed || ReadIntegerValue(FindChildByPath(patch, entry.path), value);
            if (valid && entry.kind == SlotKind::ToneStop)
                value = value == 1 ? 8 : 0;
            else if (valid && entry.kind == SlotKind::OnFlag)
                value = value == 1 ? 1 : 0;
            // A failed read keeps the old number but clears the flag, and the flag is what stops
            // RestoreOrgan from writing that number.
            record.organ[entry.slot] = valid ? value : record.organ[entry.slot];
            record.organValid[entry.slot] = valid;
        }
    }
    if (table == nullptr || table->rotaryEffect)
        SaveRotaryEffect(program, record);
}

// Picks the table by the model of the program being restored, which may differ from the one saved;
// the shared slot numbers do the translation.
void RestoreOrgan(Program& program, const ProgramCarryOver::Record& record)
{
    ProgramPatchBase* patch = GetFirstPatch(program);
    if (patch == nullptr)
        return;
    const OrganTable* table = FindOrganTable(GetFirstPatchModelType(program));
    if (table != nullptr)
    {
        for (int i = 0; i < table->count; ++i)
        {
            const OrganSlot& entry = table->slots[i];
            if (entry.kind == SlotKind::Fixed || entry.kind == SlotKind::SaveOnly ||
                !record.organValid[entry.slot])
                continue;
            int32_t value = record.organ[entry.slot];
            // A tone stop takes only 0 or 1, so a saved 8 or a drawbar level of 3 both become 1.
            if (entry.kind == SlotKind::ToneStop)
                value = value != 0 ? 1 : 0;
            SetInternal(FindChildByPath(patch, entry.path), value);
        }
    }
    if (table == nullptr || table->rotaryEffect)
        RestoreRotaryEffect(program, record);
}

// Prefers the preamp's vibrato switch and falls back to the first assignable macro when the
// program has none. Either way the record holds only 0 or 1, so the two kinds of program can
// exchange the setting.
void SaveElectricPiano(Program& program, ProgramCarryOver::Record& record)
{
    if (Object* vibrato = FindChildByPath(&program, kPreampVibratoPath))
    {
        record.electricPianoVibrato = IntegerValueOrZero(vibrato) != 0 ? 1 : 0;
        return;
    }
    record.electricPianoVibrato =
        IntegerValueOrZero(FindChildByPath(&program, kFirstAssignablePath)) != 0 ? 1 : 0;
}

void RestoreElectricPiano(Program& program, const ProgramCarryOver::Record& record)
{
    if (Object* vibrato = FindChildByPath(&program, kPreampVibratoPath))
    {
        SetInternal(vibrato, record.electricPianoVibrato);
        return;
    }
    Object* assignable = FindChildByPath(&program, kFirstAssignablePath);
    if (assignable == nullptr)
        return;
    const ParameterDescriptor* descriptor = assignable->GetParameterDescriptor();
    // The macro may have a wider range than a switch, so on means its maximum: with a maximum of
    // 127, a macro saved at 40 is recorded as 1 and comes back as 127. Without a descriptor, on is
    // 1.
    const int32_t on = descriptor != nullptr ? descriptor->GetMaxValue() : 1;
    SetInternal(assignable, record.electricPianoVibrato != 0 ? on : 0);
}

void SaveMacros(Program& program, ProgramCarryOver::Record& record)
{
    for (int i = 0; i < ProgramCarryOver::kNumMacros; ++i)
    {
        int32_t value = 0;
        // The flag is rewritten on every save, so a macro that can't be read now is not restored
        // from an older save.
        record.macroValid[i] = ReadIntegerValue(FindChildByPath(&program, kMacroPaths[i]), value);
        if (record.macroValid[i])
            record.macros[i] = value;
    }
}

void RestoreMacros(Program& program, const ProgramCarryOver::Record& record)
{
    for (int i = 0; i < ProgramCarryOver::kNumMacros; ++i)
        if (record.macroValid[i])
            SetInternal(FindChildByPath(&program, kMacroPaths[i]), record.macros[i]);
}
} // namespace

void ProgramCarryOver::Save(int trackIndex, Program& program)
{
    // Other tracks must leave here, because the last branch below treats whatever remains as the
    // key layer track.
    if (trackIndex != kOrganTrack && trackIndex != kElectricPianoTrack && trackIndex != kKeyLayerTrack)
        return;
    // Only values are read here, no listener runs.
    std::lock_guard<std::mutex> lock(mMutex);
    if (trackIndex == kOrganTrack)
        SaveOrgan(program, mRecord);
    else if (trackIndex == kElectricPianoTrack)
        SaveElectricPiano(program, mRecord);
    else
        SaveMacros(program, mRecord);
}

void ProgramCarryOver::Restore(int trackIndex, Program& program)
{
    // Works on a copy so that the mutex is free while values are set. Code reached from SetValue
    // could otherwise deadlock by calling back into this object, since std::mutex is not
    // recursive.
    const Record record = GetRecord();
    if (trackIndex == kOrganTrack)
        RestoreOrgan(program, record);
    else if (trackIndex == kElectricPianoTrack)
        RestoreElectricPiano(program, record);
    else if (trackIndex == kKeyLayerTrack)
        RestoreMacros(program, record);
}

// Returns a copy taken under the lock, so the caller sees a complete record even if another thread
// saves right afterwards.
ProgramCarryOver::Record ProgramCarryOver::GetRecord() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRecord;
}
} // namespace Quorvane::M27350
