/*
 * Produces a modulator output in Q14, either from a value with its modulations or from random
 * draws. ProcessNoteOn sets up the trigger state and computes the first output, so it or
 * InitializeCommon has to run before ProcessSubRate. After that, value mode recomputes at each
 * step, while random mode holds its number until the trigger fires. The running state lives in the
 * caller's record, which lets the processing methods be const, but the random generator is shared
 * by all instances.
 */
#include "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.h"

namespace Quorvane
{
namespace
{
// Seeded once when the program starts, so the draws repeat after each start.
RandomGenerator gNumberGeneratorRandom(NumberGenerator::kRandomSeed);

NumberGeneratorSubRateParams& StateOf(ModulatorBaseSubRateParams& record)
{
    return ModulatorStateOf<NumberGeneratorSubRateParams>(record);
}
} // namespace

const ScaledValueParameterDescriptor<100>& NumberGenerator::ValueDescriptor()
{
    static const ScaledValueParameterDescriptor<100> descriptor("NumberGenerator Value", -100.0f, 100.0f,
                                                                nullptr, true);
    return descriptor;
}

RandomGenerator& NumberGenerator::GetRandomGenerator()
{
    return gNumberGeneratorRandom;
}

NumberGenerator::NumberGenerator(ServerObject* slot)
    : StorableServerObject("Number Generator", 1), mSlot(slot), mTrigger(this, "Trigger", false)
{
    RegisterParameter(mValue, "Value", &ValueDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mRandom, "Random", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);
    AddChildObject(&mTrigger);
    // Random starts at 0, so this leaves the value enabled and the trigger disabled.
    UpdateEnables();
}

NumberGenerator::~NumberGenerator()
{
    // The children are members of this object and are destroyed before the base class, which would
    // otherwise still list them.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

ModulationContext* NumberGenerator::GetModulationContext() const
{
    // Once there is a parent, the base lookup serves and the slot is no longer asked.
    if (GetParent() == nullptr && mSlot != nullptr)
        return mSlot->GetModulationContext();
    return ModulatorBase::GetModulationContext();
}

void NumberGenerator::UpdateEnables()
{
    const bool random = mRandom.GetInt() != 0;
    mValue.SetEnabled(!random);
    mTrigger.SetEnabled(random);
}

void NumberGenerator::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mRandom)
        UpdateEnables();
}

void NumberGenerator::CalculateOutput(const ModulationSourceData* data,
                                      ModulatorBaseSubRateParams& record) const
{
    NumberGeneratorSubRateParams& state = StateOf(record);
    if (mRandom.GetInt() == 0)
    {
        // Q30 of full scale to Q14, halves away from zero.
        const int q30 = mValue.GetValueWithModulationsNormalizedQ30(data);
        // Negative numbers are negated before the shift so that both signs round alike: 0.01 % is
        // about 107374 in Q30 and gives 2, and -0.01 % gives -2. A bare shift would give 1 and -2.
        state.outputValue = static_cast<int16_t>(q30 >= 0 ? (q30 + 32768) >> 16 : -((-q30 + 32768) >> 16));
    }
    else
    {
        // The draw has the same Q30 scale, so the shift by 16 also lands in Q14, here without
        // rounding to nearest.
        state.outputValue = static_cast<int16_t>(gNumberGeneratorRandom.GetDataSignedQ30() >> 16);
    }
    state.outputDiscontinuity = 0;
}

void NumberGenerator::Trigger(const ModulationSourceData* data, ModulatorBaseSubRateParams& record) const
{
    ModulatorTrigger::NotifyTriggered(StateOf(record).trigger);
    CalculateOutput(data, record);
}

void NumberGenerator::ProcessNoteOn(const ModulationSourceData* data,
                                    ModulatorBaseSubRateParams& record) const
{
    NumberGeneratorSubRateParams& state = StateOf(record);
    // The trigger state is initialized before it is marked as fired, so that the mark made for the
    // start is not overwritten.
    mTrigger.Initialize(data, state.trigger);
    ModulatorTrigger::NotifyTriggered(state.trigger);
    CalculateOutput(data, record);
}

void NumberGenerator::InitializeCommon(const ModulationSourceData* data,
                                       ModulatorBaseSubRateParams& record) const
{
    ProcessNoteOn(data, record);
}

void NumberGenerator::ProcessSubRate(const ModulationSourceData* data,
                                     ModulatorBaseSubRateParams& record) const
{
    // The trigger is not consulted in value mode. If Random is switched on during a note, the last
    // value stays until the trigger fires or a new start draws a number.
    if (mRandom.GetInt() == 0)
    {
        CalculateOutput(data, record);
        return;
    }
    if (mTrigger.ProcessSubRateShouldTrigger(data, StateOf(record).trigger))
        Trigger(data, record);
}

void NumberGenerator::Store(TavuProtocolMessage::NumberGenerator& message) const
{
    mValue.StoreParameter(message.mutable_value_percent());
    mRandom.StoreParameter(message.mutable_random());
    mTrigger.Store(*message.mutable_trigger());
}

void NumberGenerator::Recall(const TavuProtocolMessage::NumberGenerator& message)
{
    mValue.RecallParameter(message.value_percent());
    // A change of Random reaches UpdateEnables through HandleChildValueChanged, so the enables
    // need no extra call here.
    mRandom.RecallParameter(message.random());
    mTrigger.Recall(message.trigger());
}
} // namespace Quorvane
