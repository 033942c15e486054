/*
 * Declares arithmetic steps that a modulation signal can pass through, from plain offset to
 * smoothing, each with a protobuf stored form. Signals are Q14 integers with 16384 as full scale,
 * and percentages are integers in hundredths, 10000 being 100 %. CalculateQ14 is const and gets
 * its running state through the record argument, so one object can serve several records; Smooth
 * keeps its lag there and needs Initialize before the first calculation. Store and Recall carry
 * the parameters to and from the message, and the getters hand out the live parameters by
 * reference.
 */
#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessBase.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessOffset.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessQuantize.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessScale.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessShape.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessSmooth.pb.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessSum.pb.h"
#include "SubRate/Components/Modulator/StepSeq/AttackDecayTimeParameterDescriptor.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

namespace Quorvane
{
// The stored forms of the processes' parameters, shared by every process.
namespace ModulationProcessStorage
{
// The parameter's stored float (percent, seconds); 0 for any other kind.
float StoredFloat(const Object& parameter);
void RecallFloat(Object& parameter, float stored);
// A selector's source id as its stored enumerator.
void StoreSource(const ModulationSourceSelector& selector, TavuProtocolMessage::ModulationSource* message);
void RecallSource(ModulationSourceSelector& selector, const TavuProtocolMessage::ModulationSource& message);
} // namespace ModulationProcessStorage

// Level times the input plus an offset.
class ModulationProcessOffset
    : public StorableServerObject<TavuProtocolMessage::ModulationProcessOffset, ModulationProcessBase, false>
{
  public:
    explicit ModulationProcessOffset(const char* name);
    ~ModulationProcessOffset() override;

    // The result is cut to a whole number and held within 16 bits: a level of 3333 turns 16384
    // into 5460, and a level of 20000 turns it into 32767.
    int CalculateQ14(int inputQ14, const ModulationSourceData* data,
                     ModulationProcessBaseSubRateParams& record) const override;
    void Store(TavuProtocolMessage::ModulationProcessOffset& message) const override;
    // Percent become hundredths and are clipped to plus or minus 20000, so -123.45 arrives as
    // -12345; NaN arrives as 0. A level missing from the message also reads as 0, which removes
    // the input from the result.
    void Recall(const TavuProtocolMessage::ModulationProcessOffset& message) override;

    IntParameter& GetLevel() { return mLevel; }
    IntParameter& GetOffset() { return mOffset; }

  private:
    IntParameter mLevel;
    IntParameter mOffset;
};

// The input rounded toward zero onto 2 N + 1 levels.
class ModulationProcessQuantize : public StorableServerObject<TavuProtocolMessage::ModulationProcessQuantize,
                                                              ModulationProcessBase, false>
{
  public:
    explicit ModulationProcessQuantize(const char* name);
    ~ModulationProcessQuantize() override;

    // Bands are 1 / (N + 1) of full scale wide while levels lie 1 / N apart, so the top level is
    // reached before full scale. With N = 2, 5462 * 3 / 16384 truncates to 1 and gives 8192, 10923
    // gives 16384, and higher inputs stay there.
    int CalculateQ14(int inputQ14, const ModulationSourceData* data,
                     ModulationProcessBaseSubRateParams& record) const override;
    void Store(TavuProtocolMessage::ModulationProcessQuantize& message) const override;
    void Recall(const TavuProtocolMessage::ModulationProcessQuantize& message) override;

    IntParameter& GetSteps() { return mSteps; }

  private:
    // N, held to 2..32 by the descriptor: a recalled -5 becomes 2.
    IntParameter mSteps;
};

// The input times a factor that a second source moves.
class ModulationProcessScale
    : public StorableServerObject<TavuProtocolMessage::ModulationProcessScale, ModulationProcessBase, false>
{
  public:
    // Processes that hold a source selector take an owner; those that work on the input alone do
    // without.
    ModulationProcessScale(ServerObject* owner, const char* name);
    ~ModulationProcessScale() override;

    // The factor is the main amount plus the source times its amount. With both at 10000, a source
    // of -16384 gives 1 - 1 = 0 and mutes the input, while 16384 gives 2 and turns 12345 into
    // 24690.
    int CalculateQ14(int inputQ14, const ModulationSourceData* data,
                     ModulationProcessBaseSubRateParams& record) const override;
    void Store(TavuProtocolMessage::ModulationProcessScale& message) const override;
    void Recall(const TavuProtocolMessage::ModulationProcessScale& message) override;

    IntParameter& GetMainInputAmount() { return mMainInputAmount; }
    ModulationSourceSelector& GetSource() { return mSource; }
    IntParameter& GetSourceAmount() { return mSourceAmount; }

  private:
    IntParameter mMainInputAmount;
    ModulationSourceSelector mSource;
    IntParameter mSourceAmount;
};

// The weighted sum of the input and a second source.
class ModulationProcessSum
    : public StorableServerObject<TavuProtocolMessage::ModulationProcessSum, ModulationProcessBase, false>
{
  public:
    ModulationProcessSum(ServerObject* owner, const char* name);
    ~ModulationProcessSum() override;

    // The source is added, so it comes through even when the input is 0. With amounts of -10000
    // and 5000, an input of 8192 and a source of -16384 give -8192 - 8192 = -16384.
    int CalculateQ14(int inputQ14, const ModulationSourceData* data,
                     ModulationProcessBaseSubRateParams& record) const override;
    void Store(TavuProtocolMessage::ModulationProcessSum& message) const override;
    void Recall(const TavuProtocolMessage::ModulationProcessSum& message) override;

    IntParameter& GetMainInputAmount() { return mMainInputAmount; }
    ModulationSourceSelector& GetSource() { return mSource; }
    IntParameter& GetSourceAmount() { return mSourceAmount; }

  private:
    IntParameter mMainInputAmount;
    ModulationSourceSelector mSource;
    IntParameter mSourceAmount;
};

// "Symmetric" / "Asymmetric", stored as the shape message's enumerators.
class ShapeModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter = StringListTable<TavuProtocolMessage::ModulationProcessShape::Mode, int, 2>;

    ShapeModeParameterDescriptor();
    // An index past the list gives an empty text; a value that is not an integer gives the first
    // name.
    std::string ConvertValueToText(const ParameterValue& value) const override;

    static const StorageConverter sStorageConverter;
    static const ShapeModeParameterDescriptor Instance;
};

// Bends the input curve, both ends fixed.
class ModulationProcessShape
    : public StorableServerObject<TavuProtocolMessage::ModulationProcessShape, ModulationProcessBase, false>
{
  public:
    // The numbers are also indices into the descriptor's name list, so both orders must agree. An
    // unknown stored mode is recalled as 0.
    enum Mode
    {
        Symmetric = 0,
        Asymmetric = 1,
    };

    explicit ModulationProcessShape(const char* name);
    ~ModulationProcessShape() override;

    // At a shape of 10000, Symmetric maps 8192 to 4096 and mirrors that for negative inputs.
    // Asymmetric bends -16384..16384 as one curve, so the middle moves and 0 becomes 8192.
    int CalculateQ14(int inputQ14, const ModulationSourceData* data,
                     ModulationProcessBaseSubRateParams& record) const override;
    void Store(TavuProtocolMessage::ModulationProcessShape& message) const override;
    void Recall(const TavuProtocolMessage::ModulationProcessShape& message) override;

    IntParameter& GetShape() { return mShape; }
    IntParameter& GetMode() { return mMode; }

  private:
    IntParameter mShape;
    IntParameter mMode;
};

// A one-pole lag with its own rise and fall times, in processing steps.
class ModulationProcessSmooth
    : public StorableServerObject<TavuProtocolMessage::ModulationProcessSmooth, ModulationProcessBase, false>
{
  public:
    // The modulo sets how many steps make a second: with 2, one second is 375 steps and the
    // longest time is 3750.
    ModulationProcessSmooth(int subRateModulo, const char* name);
    ~ModulationProcessSmooth() override;

    // Seeds the record's float, the running value with 1.0 for 16384, from which the next
    // CalculateQ14 continues.
    void Initialize(int inputQ14, const ModulationSourceData* data,
                    ModulationProcessBaseSubRateParams& record) const override;
    int CalculateQ14(int inputQ14, const ModulationSourceData* data,
                     ModulationProcessBaseSubRateParams& record) const override;
    void Store(TavuProtocolMessage::ModulationProcessSmooth& message) const override;
    void Recall(const TavuProtocolMessage::ModulationProcessSmooth& message) override;

    // 1 - 2^(-4.6051702 / T): after T steps 4.1 % of the distance is left.
    static float CoefficientForSteps(int steps);

    IntParameter& GetAttack() { return mAttack; }
    IntParameter& GetDecay() { return mDecay; }
    const AttackDecayTimeParameterDescriptor& GetTimeDescriptor() const { return mTimeDescriptor; }

  private:
    // Declared ahead of the two times, so it is constructed before them and destroyed after them.
    AttackDecayTimeParameterDescriptor mTimeDescriptor;
    IntParameter mAttack;
    IntParameter mDecay;
};
} // namespace Quorvane
