/*
 * Spreads one switch and one signed amount over several engine targets: the exciter's parameters,
 * the velocity table index and the key contact bias. A change of either control is caught in
 * SubHandleChildValueChanged and carried to the sub-rate thread, where ApplyEnable or ApplyAmount
 * reads the current parameters and writes the targets. SubUpdateTrack puts the exciter into slot 0
 * of the followed track and then runs both, so that track takes on the present settings. Engine,
 * track and effect may each be absent; the writes that depend on them are then skipped.
 */
#include "M27350Dynamics.h"

#include "Bank/AuxTrack.h"
#include "Bank/DynamicTrack.h"
#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"

namespace Quorvane::M27350
{
namespace
{
constexpr int kExciterAlgorithmType = 27;

// Indexed by effect table index + 10.
constexpr int kBlendTable[21] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 30, 45, 60, 80, 85, 90, 95, 100, 100};
constexpr int kLowEqGainTable[21] = {-60, -50, -40, -30, -20, -15, -10, -5, 0, 0, 0,
                                     0,   0,   0,   0,   0,   0,   0,   0,  0, 0};
constexpr int kHighEqGainTable[21] = {-150, -135, -120, -105, -90, -70, -50, -35, -20, -10, 0,
                                      0,    0,    0,    0,    0,   5,   10,  15,  20,  30};

// Entry 0 sits in the middle, at offset 10. An index outside -10 to 10 is clamped, so k = 12 reads
// table[20].
int TableEntry(const int (&table)[21], int k)
{
    k = k < -10 ? -10 : (k > 10 ? 10 : k);
    return table[k + 10];
}

// Scales the amount to a table position in hundredths, then blends the two neighbouring entries by
// the remainder. With kBlendTable, amount 50 and kmax 7, p = 350, q = 3 and r = 50, so entries 4
// and 3 (60 and 45) give (3000 + 2250 + 50) / 100 = 53. Expects kmin <= 0 <= kmax.
int InterpolateDynamicsTable(const int (&table)[21], int amount, int kmin, int kmax)
{
    if (amount == -100)
        return TableEntry(table, kmin);
    if (amount == 100)
        return TableEntry(table, kmax);
    if (amount == 0)
        return TableEntry(table, 0);
    if (amount > 0)
    {
        const int p = amount * kmax;
        const int q = p / 100;
        const int r = p - 100 * q;
        return (TableEntry(table, q + 1) * r + TableEntry(table, q) * (100 - r) + 50) / 100;
    }
    // The amount is negative and kmin is not positive, so p, q and r are not negative and the sign
    // returns in the lookups: amount -50 with kmin -9 gives p = 450 and blends entries -5 and -4
    // equally.
    const int p = amount * kmin;
    const int q = p / 100;
    const int r = p - 100 * q;
    return (TableEntry(table, -(q + 1)) * r + TableEntry(table, -q) * (100 - r) + 50) / 100;
}

// Rounded to nearest, halves away from zero.
int RoundedHundredth(int product)
{
    return (product + (product < 0 ? -50 : 50)) / 100;
}

SystemPreferences* EnginePreferences()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    return engine != nullptr ? engine->GetSystemPreferences() : nullptr;
}

// The last argument is false, so unlike the type change in SubUpdateTrack these writes are not
// waited for.
void SetInternal(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

const IntegerParameterDescriptor& AmountDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Dynamics Amount", -100, 100, false);
    return descriptor;
}
const IntegerParameterDescriptor& MinTableIndexDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Min Table Index", -15, 0, false);
    return descriptor;
}
const IntegerParameterDescriptor& MaxTableIndexDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Max Table Index", 0, 10, false);
    return descriptor;
}
const IntegerParameterDescriptor& MinEffectTableIndexDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Min Effect Table Index", -10, 0, false);
    return descriptor;
}
const IntegerParameterDescriptor& MaxEffectTableIndexDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Max Effect Table Index", 0, 10, false);
    return descriptor;
}
// The bias parameters share the debug setting's descriptor when there is an
// engine; without one, a descriptor of the same range.
const ParameterDescriptor* BiasDescriptor()
{
    if (SystemPreferences* preferences = EnginePreferences())
        return preferences->GetDebugSettings().GetKeyContactIntervalBias().GetParameterDescriptor();
    static const IntegerParameterDescriptor descriptor("Key Contact Interval Bias", 0, 256, false);
    return &descriptor;
}
int CurrentBias()
{
    SystemPreferences* preferences = EnginePreferences();
    return preferences != nullptr ? preferences->GetDebugSettings().GetKeyContactIntervalBias().GetInt() : 0;
}
} // namespace

Dynamics::Dynamics() : SectionListenTrackChangeBase(kTrackIndex, "Dynamics", false)
{
    // All three bias points start at the setting's present value. Until one is changed, mx - c and
    // c - mn are both 0 and each amount yields that same bias.
    const int bias = CurrentBias();
    const ParameterDescriptor* biasDescriptor = BiasDescriptor();
    RegisterParameter(mEnable, "Enable", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mAmount, "Amount", &AmountDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mMinTableIndex, "Min Table Index", &MinTableIndexDescriptor(), ParameterValue(-14),
                      Enabled);
    RegisterParameter(mMaxTableIndex, "Max Table Index", &MaxTableIndexDescriptor(), ParameterValue(6),
                      Enabled);
    RegisterParameter(mMinBias, "Min Bias", biasDescriptor, ParameterValue(bias), Enabled);
    RegisterParameter(mCenterBias, "Center Bias", biasDescriptor, ParameterValue(bias), Enabled);
    RegisterParameter(mMaxBias, "Max Bias", biasDescriptor, ParameterValue(bias), Enabled);
    RegisterParameter(mMinEffectTableIndex, "Min Effect Table Index", &MinEffectTableIndexDescriptor(),
                      ParameterValue(-9), Enabled);
    RegisterParameter(mMaxEffectTableIndex, "Max Effect Table Index", &MaxEffectTableIndexDescriptor(),
                      ParameterValue(7), Enabled);
}

Dynamics::~Dynamics()
{
    // Timers are stopped before the children go. The parameters are members and are destroyed
    // before the base class, so they are unlinked here while they still exist.
    StopSectionTimers();
    RemoveChildObject(0, GetNumChildObjects(), false);
}

AuxTrack* Dynamics::GetTrack() const
{
    if (GetTrackType() != TrackTypeAux)
        return nullptr;
    return dynamic_cast<AuxTrack*>(GetCurrentTrack());
}

// Gives null at the first missing link, or when the algorithm is of another type, which keeps
// callers from writing exciter values into a different effect loaded in slot 0.
EffectBase* Dynamics::GetExciterEnhancer() const
{
    AuxTrack* track = GetTrack();
    if (track == nullptr)
        return nullptr;
    InsertEffectGroup& slots = track->GetEffectRack().GetInsertEffects();
    DynamicInsertEffect* slot = slots.GetNumChildObjects() > 0 ? slots.GetChild(0) : nullptr;
    EffectBase* effect = slot != nullptr ? slot->GetEffect() : nullptr;
    if (effect == nullptr || effect->GetEffectAlgorithm() == nullptr ||
        static_cast<int>(effect->GetEffectAlgorithm()->GetEffectAlgorithmType()) != kExciterAlgorithmType)
        return nullptr;
    return effect;
}

void Dynamics::SetDynamicsEnable(bool on)
{
    SetInternal(mEnable, on ? 1 : 0);
}

// The range and bias parameters trigger nothing here; ApplyAmount reads them the next time the
// amount changes or the track is set up.
void Dynamics::SubHandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // The followed track changes and goes on the sub-rate thread only.
    if (child == &mEnable)
        RunOnSubRate([this] { ApplyEnable(); });
    else if (child == &mAmount)
        RunOnSubRate([this] { ApplyAmount(); });
}

void Dynamics::ApplyEnable()
{
    const int on = mEnable.GetInt() == 1 ? 1 : 0;
    if (EffectBase* exciter = GetExciterEnhancer(); exciter != nullptr && exciter->HasEnableParameter())
        SetInternal(exciter->GetEnableParameter(), on);
    if (SystemPreferences* preferences = EnginePreferences())
        SetInternal(preferences->GetEnableDynamics(), on);
    // The effect carries the switch; the track stays on.
    if (AuxTrack* track = GetTrack())
        SetInternal(track->GetEnable(), 1);
}

// The table index and bias are set even without an exciter, as they depend on the engine alone.
// Each sign of the amount has its own limit, and 0 gives the table centre and the centre bias.
void Dynamics::ApplyAmount()
{
    const int a = mAmount.GetInt();
    if (EffectBase* exciter = GetExciterEnhancer())
    {
        const int kmin = mMinEffectTableIndex.GetInt();
        const int kmax = mMaxEffectTableIndex.GetInt();
        struct Target
        {
            const char* name;
            const int (&table)[21];
        };
        const Target targets[] = {
            {"Blend", kBlendTable}, {"Low EQ Gain", kLowEqGainTable}, {"High EQ Gain", kHighEqGainTable}};
        for (const Target& target : targets)
            if (Object* parameter = exciter->GetMutableChildObject(target.name))
                SetInternal(*parameter, InterpolateDynamicsTable(target.table, a, kmin, kmax));
    }
    SystemPreferences* preferences = EnginePreferences();
    if (preferences == nullptr)
        return;
    // Rounds to nearest by moving 50 away from zero before the truncating division. With the
    // default limits, 50 gives (300 + 50) / 100 = 3 and -50 gives (-700 - 50) / 100 = -7.
    const int index =
        a >= 0 ? (a * mMaxTableIndex.GetInt() + 50) / 100 : (a * -mMinTableIndex.GetInt() - 50) / 100;
    SetInternal(preferences->GetDynamics(), index);
    const int mn = mMinBias.GetInt();
    const int c = mCenterBias.GetInt();
    const int mx = mMaxBias.GetInt();
    // Two straight pieces that meet at c. With c = 100 and mn = 60, amount -50 adds -20 and gives
    // 80, and amount -100 lands exactly on mn.
    const int bias = a >= 0 ? c + RoundedHundredth(a * (mx - c)) : c + RoundedHundredth(a * (c - mn));
    SetInternal(preferences->GetDebugSettings().GetKeyContactIntervalBias(), bias);
}

// The order matters: the slot must exist before its type can be set, and the effect must exist
// before the frequencies and the two Apply calls can find it.
void Dynamics::SubUpdateTrack()
{
    AuxTrack* track = GetTrack();
    if (track == nullptr)
        return;
    InsertEffectGroup& slots = track->GetEffectRack().GetInsertEffects();
    if (slots.GetNumChildObjects() == 0)
        slots.CreateChildObjectsAt(0, 1, ChangeTypeInternal);
    DynamicInsertEffect* slot = slots.GetNumChildObjects() > 0 ? slots.GetChild(0) : nullptr;
    if (slot == nullptr)
        return;
    // The stored number is turned into the parameter's live value by its descriptor. A result that
    // is not an Int32 falls back to 0, and GetExciterEnhancer then checks what effect really came
    // of it.
    auto& type = slot->GetTypeParameter();
    const ParameterValue converted =
        type.GetParameterDescriptor()->ConvertValueFromStorage(ParameterValue(kExciterStoredType));
    // Waited for: the effect it makes is prepared next.
    type.SetValue(ParameterValue(converted.GetType() == ParameterValue::TypeInt32 ? converted.GetInt32() : 0),
                  ChangeTypeInternal, true);
    EffectBase* exciter = GetExciterEnhancer();
    if (exciter == nullptr)
        return;
    if (Object* low = exciter->GetMutableChildObject("Low EQ Freq"))
        SetInternal(*low, 0);
    if (Object* high = exciter->GetMutableChildObject("High EQ Freq"))
        SetInternal(*high, 1);
    ApplyEnable();
    ApplyAmount();
    track->GetOutput().GetBus().SetValueToAux(0);
}

// Treats switching the track off as switching Dynamics off: mEnable is cleared and the track is
// put back on. With mEnable already off nothing is written, which keeps the write-back from
// repeating.
void Dynamics::ObjectValueChanged(Object* object)
{
    SectionListenTrackChangeBase::ObjectValueChanged(object);
    AuxTrack* track = GetTrack();
    if (track == nullptr || object != &track->GetEnable())
        return;
    if (track->CanEnable() && track->GetEnable().GetInt() == 1)
        return;
    if (mEnable.GetInt() == 1)
    {
        SetInternal(mEnable, 0);
        SetInternal(track->GetEnable(), 1);
    }
}
} // namespace Quorvane::M27350
