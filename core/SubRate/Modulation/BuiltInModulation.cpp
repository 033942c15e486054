/*
 * Works out a built-in route's intensity in Q30, where 1.0 is 2^30, as a base intensity plus the
 * sum of its child routes, saturated to 32 bits. The macro-controlled variant first moves the base
 * toward a maximum or toward 0, then adds the same sum. That variant also keeps a use count and a
 * listener on its chosen source. The selector's callbacks hand these over in pairs: release before
 * the change, take after it.
 */
#include "SubRate/Modulation/BuiltInModulation.h"

#include "SubRate/Modulation/ModulationContext.h"
#include "Util/FixedPoint.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <cstdlib>

namespace Quorvane
{

// --- intensity modulations ---------------------------------------------------------------

BuiltInModulation::SimpleIntensityModulation::SimpleIntensityModulation(const char* name,
                                                                        const ParameterBase& target,
                                                                        ModulationContext* context)
    : StorableServerObject(name, target, context, -1)
{
}

BuiltInModulation::SimpleIntensityModulation::~SimpleIntensityModulation() = default;

BuiltInModulation::SimpleIntensityModulationList::SimpleIntensityModulationList(BuiltInModulation& owner,
                                                                                const ParameterBase& target,
                                                                                ModulationContext* context)
    : DynamicSizeObjectGroup("Intensity Modulations"), mOwner(owner), mTarget(target), mContext(context)
{
}

BuiltInModulation::SimpleIntensityModulationList::~SimpleIntensityModulationList()
{
    // Must happen in this body: once it ends, virtual calls from the base destructor no longer
    // reach this class's overrides.
    DeleteChildObjects(0, GetNumChildObjects(), ChangeTypeInternal);
}

Object* BuiltInModulation::SimpleIntensityModulationList::ConstructChildObject(int index)
{
    return new SimpleIntensityModulation(LiteralNumberStrings::Get(index), mTarget, mContext);
}

void BuiltInModulation::SimpleIntensityModulationList::HandleChildAdded(int index, int count)
{
    DynamicSizeObjectGroup::HandleChildAdded(index, count);
    if (mContext == nullptr)
        return;
    // Children are built with the owner's target but registered against the owner's intensity
    // parameter, which is what they modulate. One call may cover several: index 2 with count 3
    // registers children 2, 3 and 4.
    for (int i = index; i < index + count; ++i)
        mContext->GetModulationMatrix().RegisterModulation(GetChild(i), &mOwner.GetIntensityParameter(),
                                                           mContext);
}

long long BuiltInModulation::SimpleIntensityModulationList::GetModulationsSumNormalizedQ30(
    const ModulatableIntParameterBase& target, const ModulationSourceData* data) const
{
    if (GetNumChildObjectsUnlocked() == 0)
        return 0;
    UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
    long long sum = 0;
    // Counted again after the lock object exists, because the list may have changed since the
    // early exit above.
    const int n = GetNumChildObjectsUnlocked();
    // The cast relies on ConstructChildObject creating nothing but SimpleIntensityModulation.
    for (int i = 0; i < n; ++i)
        sum += static_cast<const SimpleIntensityModulation*>(GetChildObjectUnlocked(i))
                   ->CalculateQ30(target, data);
    return sum;
}

// --- BuiltInModulation ----------------------------------------------------------------------

BuiltInModulation::BuiltInModulation(const char* name, ModulatableIntParameterBase& target,
                                     ModulationContext* context, int category, bool registerRoute)
    : StorableServerObject(name, target, context, category), mTarget(target), mContext(context),
      mIntensityModulations(*this, target, context)
{
    AddChildObject(&mIntensityModulations);
    if (registerRoute && context != nullptr)
        context->GetModulationMatrix().RegisterModulation(this, &target, context);
}

BuiltInModulation::~BuiltInModulation()
{
    // The children go first, while the owner they refer to is still whole. The list itself is a
    // member, destroyed after this body but before the base classes, so it must leave the base's
    // child group here or the base would hold a pointer to a dead object.
    mIntensityModulations.DeleteChildObjects(0, mIntensityModulations.GetNumChildObjects(),
                                             ChangeTypeInternal);
    RemoveChildObject(GetIndexOfChildObject(&mIntensityModulations), 1, false);
}

int BuiltInModulation::GetModulatedIntensityNormalizedQ30(const ModulatableIntParameterBase& target,
                                                          const ModulationSourceData* data) const
{
    // The list's 64-bit result makes the addition 64-bit. A base of 1.0 plus a sum of 1.0 is 2^31,
    // one more than an int32 holds, and saturates instead of turning negative.
    return SaturateToInt32(GetNormalizedIntensityQ30() +
                           mIntensityModulations.GetModulationsSumNormalizedQ30(target, data));
}

int BuiltInModulation::GetVoiceSubRateCostEstimate() const
{
    if (GetSourceSelector().GetSourceId() == ModulationSourceIds::Off)
        return 0;
    // Children count whatever their own source is: three of them give 1600.
    return 400 * (1 + mIntensityModulations.GetNumChildObjects());
}

void BuiltInModulation::Store(TavuProtocolMessage::BuiltInModulation& message) const
{
    StoreCommon(*message.mutable_modulation());
    mIntensityModulations.Store(message.mutable_intensity_modulation()->mutable_modulation());
}

void BuiltInModulation::Recall(const TavuProtocolMessage::BuiltInModulation& message)
{
    RecallCommon(message.modulation());
    mIntensityModulations.Recall(message.intensity_modulation().modulation());
}

// --- BuiltInMacroControlledModulation -------------------------------------------------------

BuiltInMacroControlledModulation::BuiltInMacroControlledModulation(const char* name,
                                                                   ModulatableIntParameterBase& target,
                                                                   ModulationContext* context, int category,
                                                                   bool registerRoute)
    : BuiltInModulation(name, target, context, category, registerRoute)
{
    GetSourceSelector().AddListener(this);
}

BuiltInMacroControlledModulation::~BuiltInMacroControlledModulation()
{
    // Gives back the use count and the listener of the current source before the selector, which
    // lives in the base class, stops reporting to this object.
    ReleaseSource();
    GetSourceSelector().RemoveListener(this);
}

// Clearing both pointers makes a second call harmless, as when the destructor runs with no source
// held.
void BuiltInMacroControlledModulation::ReleaseSource()
{
    if (mUsedSource != nullptr)
        mUsedSource->DecrementUsedAsBuiltInModulation();
    if (mListenedObject != nullptr)
        mListenedObject->RemoveListener(this);
    mUsedSource = nullptr;
    mListenedObject = nullptr;
}

// Expects no source to be held: it overwrites mUsedSource without decrementing the old one, so
// ReleaseSource has to come first. A source without an object is still counted, just not listened
// to.
void BuiltInMacroControlledModulation::TakeSource()
{
    const int id = GetSourceSelector().GetSourceId();
    mUsedSource = id == ModulationSourceIds::Off || GetContext() == nullptr
                      ? nullptr
                      : GetContext()->GetModulationSource(id);
    if (mUsedSource == nullptr)
        return;
    mUsedSource->IncrementUsedAsBuiltInModulation();
    mListenedObject = mUsedSource->GetObject();
    if (mListenedObject != nullptr)
        mListenedObject->AddListener(this);
}

void BuiltInMacroControlledModulation::ObjectValueAboutToChange(Object* object)
{
    if (object == &GetSourceSelector())
        ReleaseSource();
}

void BuiltInMacroControlledModulation::ObjectValueChanged(Object* object)
{
    if (object == &GetSourceSelector())
        TakeSource();
}

// Does not call ReleaseSource itself; dropping the source is left to the selector's change
// callbacks. The null test matters because mListenedObject is null while nothing is listened to.
void BuiltInMacroControlledModulation::ChildAboutToChange(Object* object, int /*index*/, Object* /*oldChild*/)
{
    // The slot's modulator is about to be replaced: the new one is no source
    // the user chose for this route.
    if (object != nullptr && object == mListenedObject)
        GetSourceSelector().SetValue(ParameterValue(ModulationSourceIds::Off), ChangeTypeInternal, false);
}

// Works on the magnitude and restores the sign last, so a negative intensity is strengthened or
// weakened like a positive one. With intensity -0.5, maximum 1.0 and adjust 0.5, the magnitude
// goes from 0.5 to 0.75 and the result is -0.75; with adjust -0.5 it is -0.25. The target must
// have a parameter descriptor, but its intensity descriptor may be null.
int32_t BuiltInMacroControlledModulation::GetRelativeAdjustedModulatedIntensityNormalizedQ30(
    const ModulatableIntParameterBase& target, const ModulationSourceData* data) const
{
    const int32_t intensity = GetNormalizedIntensityQ30();
    const int32_t a = GetRelativeAdjustIntensityQ30(data);
    if (a == 0)
        return intensity;
    const int64_t maximum = GetMaxRelativeAdjustedModulatedIntensityNormalizedQ30(
        target.GetParameterDescriptor()->GetModulationIntensityDescriptor());
    // Widened before taking the magnitude, since that of the lowest int32 does not fit in 32 bits.
    // The products below need 64 bits too.
    int64_t m = std::llabs(int64_t{intensity});
    if (a > 0)
        m += ((maximum - m) * a) >> 30;
    else
        m += (-m * -int64_t{a}) >> 30;
    const int32_t magnitude = SaturateToInt32(m);
    return intensity < 0 && magnitude > 0 ? -magnitude : magnitude;
}

// With a null descriptor the maximum is 0, so an adjust of either sign then pulls the intensity
// toward 0.
int32_t BuiltInMacroControlledModulation::GetMaxRelativeAdjustedModulatedIntensityNormalizedQ30(
    const ModulationIntensityParameterDescriptor* descriptor) const
{
    return descriptor == nullptr ? 0 : descriptor->NormalizeQ30(descriptor->GetMaxValue());
}

int BuiltInMacroControlledModulation::GetModulatedIntensityNormalizedQ30(
    const ModulatableIntParameterBase& target, const ModulationSourceData* data) const
{
    // The macro acts on the base intensity alone; the child routes are added afterwards at full
    // strength.
    return SaturateToInt32(int64_t{GetRelativeAdjustedModulatedIntensityNormalizedQ30(target, data)} +
                           GetIntensityModulations().GetModulationsSumNormalizedQ30(target, data));
}
} // namespace Quorvane
