/*
 * Turns a row of a fixed table into a working LED group. createLEDGroup picks the row by id,
 * MakeFactoryGroup chooses the class, and a loop then creates the LED units, gives them to the
 * keeper and registers them with the group. Binding the parameter and selecting the state come
 * last, when the units are in place. The organ display leaves this path early because its
 * constructor takes the keeper and does that work itself.
 */
#include "LEDGroupFactory.h"

#include <string>

#include "OrganLEDs.h"
#include "SectionLEDs.h"
#include "UI/PanelDriver/LEDKeeperBase.h"

namespace Quorvane::M27350
{
namespace
{
// Selects the class to construct, not the look of the group: the organ display has its own value
// because it is constructed with the keeper, unlike the others.
enum class FactoryGroupClass
{
    Type,
    Volume,
    Organ7Seg,
    SevenSeg,
    Matrix,
    Scene,
    Bank,
};

struct FactoryGroupRow
{
    // Must equal the row's position in the table, because createLEDGroup uses the id as an index
    // and the group is constructed with this number.
    int id;
    const char* name;
    FactoryGroupClass groupClass;
    // The state that path is bound under; it is also the one selected when the group is finished.
    const char* state;
    const char* path;
    // Unit k (from 1) is LED firstLed + step * (k - 1).
    int firstLed;
    int numUnits;
    // A step of -1 numbers the LEDs downwards: row 4 starts at 21 and has 3 units, so units 1, 2
    // and 3 are LEDs 21, 20 and 19.
    int step;
};

// The four 7-segment rows are bound under "Preset", the other rows under "Normal".
constexpr const char* kFactoryNormal = "Normal";
constexpr const char* kFactoryPreset = "Preset";

// By LED-set id.
constexpr FactoryGroupRow kFactoryGroups[LEDGroupFactory::kNumGroups] = {
    {0, "Organ_type", FactoryGroupClass::Type, kFactoryNormal, "|M27350|Organ|Type", 22, 3, 1},
    {1, "epiano_type", FactoryGroupClass::Type, kFactoryNormal, "|M27350|Electric Piano|Type", 34, 3, 1},
    {2, "piano_type", FactoryGroupClass::Type, kFactoryNormal, "|M27350|Acoustic Piano|Type", 37, 3, 1},
    {3, "keylayer_type", FactoryGroupClass::Type, kFactoryNormal, "|M27350|Key/Layer|Type", 40, 6, 1},
    {4, "touchcontroller_type", FactoryGroupClass::Type, kFactoryNormal, "|M27350|Matrix Control|Target", 21,
     3, -1},
    {5, "effects_type", FactoryGroupClass::Type, kFactoryNormal, "|M27350|Effect|Effect Type", 46, 6, 1},
    {6, "Organ_volume", FactoryGroupClass::Volume, kFactoryNormal, "|M27350|Organ|Section Volume", 53, 13, 1},
    {7, "Organ_Variation", FactoryGroupClass::Organ7Seg, kFactoryPreset, "|M27350|Organ|Preset Variation",
     113, 16, 1},
    {8, "epiano_volume", FactoryGroupClass::Volume, kFactoryNormal, "|M27350|Electric Piano|Section Volume",
     68, 13, 1},
    {9, "epiano_7seg", FactoryGroupClass::SevenSeg, kFactoryPreset, "|M27350|Electric Piano|Preset Variation",
     129, 8, 1},
    {10, "Piano_volume", FactoryGroupClass::Volume, kFactoryNormal, "|M27350|Acoustic Piano|Section Volume",
     83, 13, 1},
    {11, "Piano_7seg", FactoryGroupClass::SevenSeg, kFactoryPreset, "|M27350|Acoustic Piano|Preset Variation",
     137, 8, 1},
    {12, "keylayer_volume", FactoryGroupClass::Volume, kFactoryNormal, "|M27350|Key/Layer|Section Volume", 98,
     13, 1},
    {13, "keylayer_7seg", FactoryGroupClass::SevenSeg, kFactoryPreset, "|M27350|Key/Layer|Preset Variation",
     145, 16, 1},
    {14, "touchSensors_matrix_0", FactoryGroupClass::Matrix, kFactoryNormal,
     "|M27350|Matrix Control|Matrix Bar 1", 168, 8, -1},
    {15, "touchSensors_matrix_1", FactoryGroupClass::Matrix, kFactoryNormal,
     "|M27350|Matrix Control|Matrix Bar 2", 176, 8, -1},
    {16, "touchSensors_matrix_2", FactoryGroupClass::Matrix, kFactoryNormal,
     "|M27350|Matrix Control|Matrix Bar 3", 184, 8, -1},
    {17, "touchSensors_matrix_3", FactoryGroupClass::Matrix, kFactoryNormal,
     "|M27350|Matrix Control|Matrix Bar 4", 192, 8, -1},
    {18, "touchSensors_matrix_4", FactoryGroupClass::Matrix, kFactoryNormal,
     "|M27350|Matrix Control|Matrix Bar 5", 200, 8, -1},
    {19, "touchSensors_matrix_5", FactoryGroupClass::Matrix, kFactoryNormal,
     "|M27350|Matrix Control|Matrix Bar 6", 208, 8, -1},
    {20, "touchSensors_matrix_6", FactoryGroupClass::Matrix, kFactoryNormal,
     "|M27350|Matrix Control|Matrix Bar 7", 216, 8, -1},
    {21, "touchSensors_matrix_7", FactoryGroupClass::Matrix, kFactoryNormal,
     "|M27350|Matrix Control|Matrix Bar 8", 224, 8, -1},
    {22, "touchSensors_matrix_8", FactoryGroupClass::Matrix, kFactoryNormal,
     "|M27350|Matrix Control|Matrix Bar 9", 232, 8, -1},
    {23, "scene_selector_scene", FactoryGroupClass::Scene, kFactoryNormal, "|M27350|Scene Control|Scene", 6,
     4, 1},
    {24, "scene_selector_bank", FactoryGroupClass::Bank, kFactoryNormal, "|M27350|Scene Control|Scene Bank",
     10, 4, 1},
};

// Returns a bare group without units or a bound parameter; the caller adds both. A new group class
// needs a case here, or its rows yield null, which createLEDGroup would go on to use.
LEDGroup* MakeFactoryGroup(const FactoryGroupRow& row)
{
    switch (row.groupClass)
    {
    case FactoryGroupClass::Type:
        return new LEDGroupForType(row.name, row.id);
    case FactoryGroupClass::Volume:
        return new SectionLEDVolume(row.name, row.id);
    case FactoryGroupClass::SevenSeg:
    {
        auto* display = new SectionLED7Seg(row.name, row.id);
        // The pianos' and the key/layer section's variations count from 1.
        display->mValueOffset = 1;
        return display;
    }
    case FactoryGroupClass::Matrix:
        return new SectionLEDMatrixControl(row.name, row.id);
    case FactoryGroupClass::Scene:
        return new SceneLED(row.name, row.id);
    case FactoryGroupClass::Bank:
        return new LEDGroupForScene(row.name, row.id);
    case FactoryGroupClass::Organ7Seg:
        break;
    }
    // Stands for the organ display, which createLEDGroup handles before it calls this function.
    return nullptr;
}
} // namespace

LEDGroupFactory* LEDGroupFactory::GetInstance()
{
    // A function-local static is initialised once even if several threads make the first call
    // together. As the object is never deleted, it also stays usable while other statics are
    // destroyed at exit.
    static LEDGroupFactory* const instance = new LEDGroupFactory;
    return instance;
}

LEDGroup* LEDGroupFactory::createLEDGroup(int id, LEDKeeperBase* keeper)
{
    // The cast turns a negative id into a very large number (-1 becomes 4294967295 with 32-bit
    // ints), so one comparison rejects both ends. It has to come before the table is indexed.
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(kNumGroups) || keeper == nullptr)
        return nullptr;
    const FactoryGroupRow& row = kFactoryGroups[id];
    // The organ display makes and binds its own segments.
    if (row.groupClass == FactoryGroupClass::Organ7Seg)
        return new Organ7SegLED(keeper, row.name, row.id);
    // The group is created before its units because each one is registered with it inside the
    // loop.
    LEDGroup* group = MakeFactoryGroup(row);
    for (int k = 1; k <= row.numUnits; ++k)
    {
        // For row 14, which starts at 168 with step -1, k = 1 gives 168 and k = 8 gives 168 - 7 =
        // 161.
        const int number = row.firstLed + row.step * (k - 1);
        // The keeper keeps the first unit of a number: a second would be
        // deleted under the group.
        if (keeper->GetLED(number) != nullptr)
            continue;
        // The unit is named by its position in the group, not by its LED number. When a number is
        // skipped, its k stays unused, so the later units keep the names that match their
        // positions.
        auto* unit = new LEDUnit(std::to_string(k), number);
        // The keeper takes the unit over, and the group then registers it as one kept elsewhere.
        keeper->AddLED(number, unit);
        group->RegisterKeptLED(unit);
    }
    // The state has to be added with its parameter before it can be selected by name.
    group->AddMainParameter(row.state, row.path);
    group->SetCurrentState(row.state, false);
    return group;
}
} // namespace Quorvane::M27350
