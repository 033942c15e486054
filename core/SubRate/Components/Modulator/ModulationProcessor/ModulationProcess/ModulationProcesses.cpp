/*
 * Implements the arithmetic steps of the modulation chain, which offset, quantize, scale, sum,
 * shape or smooth a Q14 value, and the storage helpers they share with the gate. Offset works in
 * integers; the others compute in floating point with full scale at 1.0 and return through
 * ProcessFloatToQ14, so results may pass full scale and are clipped at the 16-bit limits. Only
 * smoothing keeps a value between calls, in the voice's record, which its Initialize must fill
 * before the first CalculateQ14. Store and Recall move the settings to and from the protocol
 * messages.
 */
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcesses.h"

#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "SubRate/Modulation/ModulationMatrix.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
using namespace ModulationProcessMath;

// The limits are in percent while the parameter holds hundredths of a percent, so the
// constructor's default of 10000 means 100. Level and offset reach 200 percent, twice the range of
// the scale and sum amounts.
const PercentHundredthsParameterDescriptor gOffsetLevelDescriptor("Modulation Process Offset Level", -200.0f,
                                                                  200.0f, false);
const PercentHundredthsParameterDescriptor gOffsetOffsetDescriptor("Modulation Process Offset Offset",
                                                                   -200.0f, 200.0f, false);
const PercentHundredthsParameterDescriptor gScaleAmountDescriptor("Modulation Process Scale Amount", -100.0f,
                                                                  100.0f, false);
const PercentHundredthsParameterDescriptor gSumAmountDescriptor("Modulation Process Sum Amount", -100.0f,
                                                                100.0f, false);
// The limits 2 and 32 appear again in the clamp in CalculateQ14; change them together.
const BasicParameterDescriptor gQuantizeStepsDescriptor("Modulation Process Quantize Steps", 2, 32, nullptr,
                                                        ParameterDescriptor::TypeNumericInt);

ModulationContext* ContextOfProcessOwner(ServerObject* owner)
{
    return owner != nullptr ? owner->GetModulationContext() : nullptr;
}

// Accepts the null context of a process without an owner and leaves the selector unregistered.
void RegisterProcessSelector(ModulationSourceSelector& selector, ModulationContext* context)
{
    if (context != nullptr)
        context->GetModulationMatrix().RegisterSourceSelector(&selector, context);
}

// Integer counterpart of the clipping in ProcessFloatToQ14. With 1.0 at 16384, values have room up
// to almost twice full scale.
int SaturateProcessOutput(int v)
{
    return std::clamp(v, -32768, 32767);
}
} // namespace

// --- stored forms ------------------------------------------------------------------

float ModulationProcessStorage::StoredFloat(const Object& parameter)
{
    // A stored value of another type is written as 0, so a caller whose parameter is stored as an
    // integer must not use this helper.
    const ParameterValue stored = parameter.GetValueForStorage();
    return stored.GetType() == ParameterValue::TypeFloat ? stored.GetFloat() : 0.0f;
}

void ModulationProcessStorage::RecallFloat(Object& parameter, float stored)
{
    parameter.SetValueFromStorage(ParameterValue(stored), false);
}

// A selector is stored as the type number of its source alone; a stored value that is not an
// integer is written as type 0.
void ModulationProcessStorage::StoreSource(const ModulationSourceSelector& selector,
                                           TavuProtocolMessage::ModulationSource* message)
{
    const ParameterValue stored = selector.GetValueForStorage();
    message->set_type(static_cast<TavuProtocolMessage::ModulationSource::Type>(
        stored.GetType() == ParameterValue::TypeInt32 ? stored.GetInt32() : 0));
}

// Hands the type back as an Int32, the form StoreSource expects to read.
void ModulationProcessStorage::RecallSource(ModulationSourceSelector& selector,
                                            const TavuProtocolMessage::ModulationSource& message)
{
    selector.SetValueFromStorage(ParameterValue(static_cast<int32_t>(message.type())), false);
}

using namespace ModulationProcessStorage;

// --- offset ------------------------------------------------------------------------

ModulationProcessOffset::ModulationProcessOffset(const char* name) : StorableServerObject(name)
{
    // With a level of 100 percent and no offset, the input passes unchanged.
    RegisterParameter(mLevel, "Level", &gOffsetLevelDescriptor, ParameterValue(10000), Enabled);
    RegisterParameter(mOffset, "Offset", &gOffsetOffsetDescriptor, ParameterValue(0), Enabled);
}

ModulationProcessOffset::~ModulationProcessOffset()
{
    // Empties the child list in the destructor body, before the members and then the base are
    // destroyed. The other processes here do the same.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int ModulationProcessOffset::CalculateQ14(int inputQ14, const ModulationSourceData* /*data*/,
                                          ModulationProcessBaseSubRateParams& /*record*/) const
{
    const int level = PercentHundredthsToQ14(mLevel.GetInt());
    const int offset = PercentHundredthsToQ14(mOffset.GetInt());
    // For 16-bit inputs the product fits an int: -32768 times -32768 is 2^30. The shift rounds
    // down, not toward zero, so -1 at a level of 50 percent stays -1. Input 8192 with level 5000
    // and offset 2500 gives 4096 + 4096 = 8192. Clipping comes last, so an offset can bring an
    // oversized product back into range.
    return SaturateProcessOutput(offset + ((inputQ14 * level) >> 14));
}

void ModulationProcessOffset::Store(TavuProtocolMessage::ModulationProcessOffset& message) const
{
    message.set_level_signed_percent(StoredFloat(mLevel));
    message.set_offset_signed_percent(StoredFloat(mOffset));
}

void ModulationProcessOffset::Recall(const TavuProtocolMessage::ModulationProcessOffset& message)
{
    RecallFloat(mLevel, message.level_signed_percent());
    RecallFloat(mOffset, message.offset_signed_percent());
}

// --- quantize ----------------------------------------------------------------------

ModulationProcessQuantize::ModulationProcessQuantize(const char* name) : StorableServerObject(name)
{
    RegisterParameter(mSteps, "Steps", &gQuantizeStepsDescriptor, ParameterValue(2), Enabled);
}

ModulationProcessQuantize::~ModulationProcessQuantize()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int ModulationProcessQuantize::CalculateQ14(int inputQ14, const ModulationSourceData* /*data*/,
                                            ModulationProcessBaseSubRateParams& /*record*/) const
{
    // The descriptor clips already; the guard keeps the division safe anyway.
    const int n = std::clamp(mSteps.GetInt(), 2, 32);
    const float x = ProcessQ14ToFloat(inputQ14);
    // Multiplying by n + 1 and truncating gives bands of equal width 1/(n + 1) on each side, with
    // the zero band reaching both ways. For n = 2, inputs below a third give 0, 0.5 gives step 1,
    // and 1.0 gives 3, which the clamp brings back to 2. Without the clamp, full scale would land
    // one step too high.
    const int q = std::clamp(
        static_cast<int>((static_cast<double>(static_cast<float>(n)) + 1.0) * static_cast<double>(x)), -n, n);
    // Steps are spread so that step n is exactly full scale: for n = 2, step 1 returns 8192 and
    // step 2 returns 16384.
    return ProcessFloatToQ14(static_cast<float>(q) * (1.0f / static_cast<float>(n)));
}

void ModulationProcessQuantize::Store(TavuProtocolMessage::ModulationProcessQuantize& message) const
{
    // The step count is stored as an integer, so it is read here directly; StoredFloat would turn
    // it into 0.
    const ParameterValue stored = mSteps.GetValueForStorage();
    message.set_steps(stored.GetType() == ParameterValue::TypeInt32 ? stored.GetInt32() : 0);
}

void ModulationProcessQuantize::Recall(const TavuProtocolMessage::ModulationProcessQuantize& message)
{
    mSteps.SetValueFromStorage(ParameterValue(static_cast<int32_t>(message.steps())), false);
}

// --- scale -------------------------------------------------------------------------

ModulationProcessScale::ModulationProcessScale(ServerObject* owner, const char* name)
    : StorableServerObject(name), mSource("Scale Source", ContextOfProcessOwner(owner), -1)
{
    // At the default amounts the gain is 1 plus the source: a source at zero passes the input, one
    // at -1.0 silences it and one at 1.0 doubles it.
    RegisterParameter(mMainInputAmount, "Main Input Amount", &gScaleAmountDescriptor, ParameterValue(10000),
                      Enabled);
    AddChildObject(&mSource);
    RegisterParameter(mSourceAmount, "Scale Source Amount", &gScaleAmountDescriptor, ParameterValue(10000),
                      Enabled);
    RegisterProcessSelector(mSource, ContextOfProcessOwner(owner));
}

ModulationProcessScale::~ModulationProcessScale()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int ModulationProcessScale::CalculateQ14(int inputQ14, const ModulationSourceData* data,
                                         ModulationProcessBaseSubRateParams& /*record*/) const
{
    const float x = ProcessQ14ToFloat(inputQ14);
    // The source is read with the caller's data. The selector must have a current source, as the
    // pointer is used directly.
    const float s = ProcessQ14ToFloat(mSource.GetCurrentSource()->GetValueQ14(data));
    const float main = PercentHundredthsToFactor(mMainInputAmount.GetInt());
    const float amount = PercentHundredthsToFactor(mSourceAmount.GetInt());
    // The main amount is a constant part of the gain and the source adds to it. With both at 100
    // percent, a source of 8192 makes the gain 1.5 and an input of 8192 becomes 12288. With the
    // main amount at 0, the source alone sets the gain.
    const float f = main + s * amount;
    // Full input with a gain of 2.0 would be 32768, so it is clipped to 32767.
    return ProcessFloatToQ14(f * x);
}

void ModulationProcessScale::Store(TavuProtocolMessage::ModulationProcessScale& message) const
{
    message.set_main_input_amount_signed_percent(StoredFloat(mMainInputAmount));
    StoreSource(mSource, message.mutable_scale_source());
    message.set_scale_source_amount_signed_percent(StoredFloat(mSourceAmount));
}

// If the message has no scale source, protobuf supplies a default sub-message, and the selector is
// set to the type found there.
void ModulationProcessScale::Recall(const TavuProtocolMessage::ModulationProcessScale& message)
{
    RecallFloat(mMainInputAmount, message.main_input_amount_signed_percent());
    RecallSource(mSource, message.scale_source());
    RecallFloat(mSourceAmount, message.scale_source_amount_signed_percent());
}

// --- sum ---------------------------------------------------------------------------

ModulationProcessSum::ModulationProcessSum(ServerObject* owner, const char* name)
    : StorableServerObject(name), mSource("Sum Source", ContextOfProcessOwner(owner), -1)
{
    RegisterParameter(mMainInputAmount, "Main Input Amount", &gSumAmountDescriptor, ParameterValue(10000),
                      Enabled);
    AddChildObject(&mSource);
    RegisterParameter(mSourceAmount, "Sum Source Amount", &gSumAmountDescriptor, ParameterValue(10000),
                      Enabled);
    RegisterProcessSelector(mSource, ContextOfProcessOwner(owner));
}

ModulationProcessSum::~ModulationProcessSum()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Unlike in scale, the source still counts when the input is zero. Input 8192 at 100 percent with
// source 4096 at -50 percent gives 8192 - 2048 = 6144.
int ModulationProcessSum::CalculateQ14(int inputQ14, const ModulationSourceData* data,
                                       ModulationProcessBaseSubRateParams& /*record*/) const
{
    const float x = ProcessQ14ToFloat(inputQ14);
    const float s = ProcessQ14ToFloat(mSource.GetCurrentSource()->GetValueQ14(data));
    const float main = PercentHundredthsToFactor(mMainInputAmount.GetInt());
    const float amount = PercentHundredthsToFactor(mSourceAmount.GetInt());
    const float sourcePart = s * amount;
    const float inputPart = x * main;
    // Either part alone can reach twice full scale, so the total may need clipping: two parts of
    // 32767 come out as 32767.
    return ProcessFloatToQ14(sourcePart + inputPart);
}

void ModulationProcessSum::Store(TavuProtocolMessage::ModulationProcessSum& message) const
{
    message.set_main_input_amount_signed_percent(StoredFloat(mMainInputAmount));
    StoreSource(mSource, message.mutable_sum_source());
    message.set_sum_source_amount_signed_percent(StoredFloat(mSourceAmount));
}

void ModulationProcessSum::Recall(const TavuProtocolMessage::ModulationProcessSum& message)
{
    RecallFloat(mMainInputAmount, message.main_input_amount_signed_percent());
    RecallSource(mSource, message.sum_source());
    RecallFloat(mSourceAmount, message.sum_source_amount_signed_percent());
}

// --- shape -------------------------------------------------------------------------

constinit const ShapeModeParameterDescriptor::StorageConverter
    ShapeModeParameterDescriptor::sStorageConverter{{
        {"Symmetric", TavuProtocolMessage::ModulationProcessShape::SYMMETRIC},
        {"Asymmetric", TavuProtocolMessage::ModulationProcessShape::ASYMMETRIC},
    }};
// As with the gate's descriptors, the constinit table is ready before this constructor asks it for
// names.
const ShapeModeParameterDescriptor ShapeModeParameterDescriptor::Instance;

ShapeModeParameterDescriptor::ShapeModeParameterDescriptor()
    : FixedStringListParameterDescriptor("Modulation Process Shape Mode", sStorageConverter.GetNames(), 2,
                                         &sStorageConverter)
{
}

// Text for a value that is not an Int32 falls back to "Symmetric".
std::string ShapeModeParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return sStorageConverter.GetNames()[0];
    return FixedStringListParameterDescriptor::ConvertValueToText(value);
}

ModulationProcessShape::ModulationProcessShape(const char* name) : StorableServerObject(name)
{
    // A shape of 0 returns the input unchanged in both modes.
    RegisterParameter(mShape, "Shape", &PercentHundredthsParameterDescriptor::SignedNonModulatableInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mMode, "Mode", &ShapeModeParameterDescriptor::Instance, ParameterValue(0), Enabled);
}

ModulationProcessShape::~ModulationProcessShape()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int ModulationProcessShape::CalculateQ14(int inputQ14, const ModulationSourceData* /*data*/,
                                         ModulationProcessBaseSubRateParams& /*record*/) const
{
    const float x = ProcessQ14ToFloat(inputQ14);
    // The bend as a factor: 10000 gives 1.0 and -5000 gives -0.5.
    const float c = static_cast<float>(mShape.GetInt()) / 10000.0f;
    float y;
    if (mMode.GetInt() == Asymmetric)
    {
        // Adds a parabola that is zero at -1 and 1 and largest in the middle, so the ends stay put
        // and everything between moves the same way. With c = 1, an input of 0 becomes 0.5 and
        // -0.5 becomes -0.125.
        const float squared = x * x;
        y = static_cast<float>(static_cast<double>(x) +
                               (static_cast<double>(c) * 0.5) * (1.0 - static_cast<double>(squared)));
    }
    else
    {
        // Blends x with x times its own magnitude. That product keeps the sign, so the curve is
        // mirrored about zero, and -1, 0 and 1 do not move. With c = 1, 0.5 becomes 0.25 and -0.5
        // becomes -0.25; with c = -1, 0.5 becomes 0.75.
        const float bent = (c * x) * std::fabs(x);
        y = static_cast<float>((1.0 - static_cast<double>(c)) * static_cast<double>(x) +
                               static_cast<double>(bent));
    }
    return ProcessFloatToQ14(y);
}

void ModulationProcessShape::Store(TavuProtocolMessage::ModulationProcessShape& message) const
{
    message.set_shape_signed_percent(StoredFloat(mShape));
    // The mode is stored as an integer, so it too bypasses StoredFloat, with 0 as the fallback.
    const ParameterValue mode = mMode.GetValueForStorage();
    message.set_mode(static_cast<TavuProtocolMessage::ModulationProcessShape::Mode>(
        mode.GetType() == ParameterValue::TypeInt32 ? mode.GetInt32() : 0));
}

void ModulationProcessShape::Recall(const TavuProtocolMessage::ModulationProcessShape& message)
{
    RecallFloat(mShape, message.shape_signed_percent());
    mMode.SetValueFromStorage(ParameterValue(static_cast<int32_t>(message.mode())), false);
}

// --- smooth ------------------------------------------------------------------------

ModulationProcessSmooth::ModulationProcessSmooth(int subRateModulo, const char* name)
    : StorableServerObject(name), mTimeDescriptor(std::max(1, subRateModulo))
{
    // Both times use a descriptor owned by this object, not one at file scope, because it is built
    // from the modulo given to the constructor, raised to at least 1.
    RegisterParameter(mAttack, "Attack", &mTimeDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mDecay, "Decay", &mTimeDescriptor, ParameterValue(0), Enabled);
}

ModulationProcessSmooth::~ModulationProcessSmooth()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Returns the share of the remaining distance covered in one step. What is left shrinks by the
// same factor each time, so after the given number of steps exp2(-4.6051702), about 4 percent,
// remains. A single step gives about 0.959.
float ModulationProcessSmooth::CoefficientForSteps(int steps)
{
    // No steps means no smoothing; returning early also keeps zero out of the division.
    if (steps <= 0)
        return 1.0f;
    return 1.0f - std::exp2(-4.6051702f / static_cast<float>(steps));
}

// Starts the smoothed value at the input, so a voice does not glide up from zero or from an
// earlier note. If the first CalculateQ14 gets the same input, it returns it without a glide.
void ModulationProcessSmooth::Initialize(int inputQ14, const ModulationSourceData* /*data*/,
                                         ModulationProcessBaseSubRateParams& record) const
{
    record.SetFloat(ProcessQ14ToFloat(inputQ14));
}

int ModulationProcessSmooth::CalculateQ14(int inputQ14, const ModulationSourceData* data,
                                          ModulationProcessBaseSubRateParams& record) const
{
    const float x = ProcessQ14ToFloat(inputQ14);
    float m = record.GetFloat();
    // A record that somehow holds no number starts again from the input.
    if (!std::isfinite(m))
        m = x;
    // The direction goes by signed value, not by magnitude: moving from -0.5 toward 0 counts as
    // attack. When both are equal the choice makes no difference to the result.
    const ModulatableIntParameterBase& time = x >= m ? mAttack : mDecay;
    // The time is read on every call with the caller's data, so a modulated time changes the speed
    // in mid-glide.
    const int steps = mTimeDescriptor.GetParameterValueWithModulations(time, data, 0, false);
    const float k = CoefficientForSteps(steps);
    // Moves from m toward x by the share k. With k = 0.25, m = 0 and x = 0.5, the first step gives
    // 0.125 (2048) and the second 0.21875 (3584). With k = 1 the old value has no weight and x
    // passes.
    const float next = static_cast<float>(static_cast<double>(x * k) +
                                          (1.0 - static_cast<double>(k)) * static_cast<double>(m));
    // The record keeps the float, not the returned Q14 value. Feeding back the truncated integer
    // would drop movements smaller than one Q14 unit, and a slow rise could stall short of its
    // target.
    record.SetFloat(next);
    return ProcessFloatToQ14(next);
}

void ModulationProcessSmooth::Store(TavuProtocolMessage::ModulationProcessSmooth& message) const
{
    message.set_attack_secs(StoredFloat(mAttack));
    message.set_decay_secs(StoredFloat(mDecay));
}

// Replaces the times only. Voice records are not touched, so a running glide goes on from its
// present value at the new speed.
void ModulationProcessSmooth::Recall(const TavuProtocolMessage::ModulationProcessSmooth& message)
{
    RecallFloat(mAttack, message.attack_secs());
    RecallFloat(mDecay, message.decay_secs());
}
} // namespace Quorvane
