// A phaser in "EG" mode in a real insert slot, ticked by the engine's
// sub-rate thread against the DSP stand-in, while a controller of the slot's
// context crosses the envelope's threshold from outside.
#include "SubRate/Fx/Phaser/EffectPhaser.h"
#include "SubRate/Fx/tests/EffectEngineInsertSupport.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace Quorvane
{
namespace EffectPhaserEngineConcurrencyTestImpl
{
constexpr ModulationSourceId kController = 275;

// A controller moved by the test thread while the engine reads it.
class Controller : public ModulationSource
{
  public:
    Controller() : ModulationSource("Controller") {}
    int GetValueQ14(const ModulationSourceData*) const override { return value.load(); }
    bool HasValidValue(const ModulationSourceData*) const override { return true; }
    ModulationSourceCategory GetModulationSourceCategory() const override
    {
        return ModulationSourceCategoryLFO;
    }
    void IncrementModulatorReferenceCount(ModulationSourceSelector*) override {}
    void DecrementModulatorReferenceCount(ModulationSourceSelector*) override {}

    std::atomic<int> value{0};
};

class ControllerContext : public ModulationTest::ContextOwner
{
  public:
    ControllerContext()
        : ContextOwner("Performance", nullptr, "Modulation Source Performance",
                       "Modulation Target Performance")
    {
    }
    ModulationSource* GetModulationSourceInContext(ModulationSourceId id) const override
    {
        return id == kController ? &controller : nullptr;
    }

    mutable Controller controller;
};

using PhaserOnTheEngine = EffectEngineTest::EffectOnTheEngine;

TEST_F(PhaserOnTheEngine, TheDspSeesTheEnvelopeGateOpenAndClose)
{
    ControllerContext context;
    MakeInsert(EffectPhaser::kType, &context);
    Parameter("Sweep Mode").SetValue(ParameterValue(1), Object::ChangeTypeInternal, false);
    Parameter("EG Trigger Source")
        .SetValue(ParameterValue(static_cast<int32_t>(kController)), Object::ChangeTypeInternal, false);
    Start();

    RunTicks(40);
    ExpectTheDspReads("Phaser", "trigger source below the threshold", "phaser_effect");
    context.controller.value = 16384;
    RunTicks(40);
    ExpectTheDspReads("Phaser", "trigger source above the threshold", "phaser_effect");
    context.controller.value = 8192; // at the level: closed
    RunTicks(40);
    ExpectTheDspReads("Phaser", "trigger source below the threshold", "phaser_effect");

    // The effect's selector holds the controller: it goes before the context.
    engine->StopSubRate();
    context.RemoveChildObject(context.GetIndexOfChildObject(insert.get()), 1, false);
    insert->Deactivate();
    insert.reset();
}
} // namespace EffectPhaserEngineConcurrencyTestImpl
} // namespace Quorvane
