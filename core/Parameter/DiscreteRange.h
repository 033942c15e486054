#pragma once

#include <cstdint>

#include "Object/LinkedValue.h"
#include "Parameter/DiscreteRange.pb.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/SharedInstance.h"
#include "Parameter/SlopedDiscreteRange.pb.h"
#include "Parameter/StringListParameterDescriptor.h"

namespace Quorvane
{

// "Linear" (0) and "Exponential" (1), stored as the schema's curve numbers.
class ParameterDescriptorCurveType : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter = StringListTable<TavuProtocolMessage::SlopedDiscreteRange_Curve, int, 2>;

    ParameterDescriptorCurveType();
};

extern const SharedInstance<ParameterDescriptorCurveType> sParamDescCurveType;

// A bottom and a top that always satisfy bottom <= top: an incoming value
// that would cross the other bound is moved onto it, never rejected.
class DiscreteRange : public LinkedValueGroup
{
  public:
    explicit DiscreteRange(const char* name);

    void Initialize(const char* bottomName, const char* topName, const ParameterDescriptor* descriptor);
    void Reset();
    bool IsFullRange() const;

    void Store(TavuProtocolMessage::DiscreteRange& message) const;
    void Recall(const TavuProtocolMessage::DiscreteRange& message);

    void HandleChildLinkedValueAboutToChange(Object* child, ParameterValue& newValue) override;
    void HandleChildLinkedValueChanged(Object* /*child*/, ChangeType /*changeType*/) override {}

    int GetBottom() const { return mBottom.GetInt(); }
    int GetTop() const { return mTop.GetInt(); }
    LinkedValueObject& GetBottomParameter() { return mBottom; }
    LinkedValueObject& GetTopParameter() { return mTop; }
    const ParameterDescriptor* GetRangeDescriptor() const { return mDescriptor; }

  protected:
    LinkedValueObject mBottom;
    LinkedValueObject mTop;

  private:
    const ParameterDescriptor* mDescriptor = nullptr;
};

// A discrete range with a fade slope at each end. Without independent starts
// the slopes lie inside the range: bottom start = bottom + bottom width, top
// start = top - top width, and the widths together never exceed the range.
class SlopedDiscreteRange : public DiscreteRange
{
  public:
    enum CurveType
    {
        CurveLinear = 0,
        CurveExponential = 1,
    };

    explicit SlopedDiscreteRange(const char* name);

    void Initialize(const char* bottomName, const char* topName, const ParameterDescriptor* rangeDescriptor,
                    const char* bottomWidthName, const char* topWidthName, const char* bottomStartName,
                    const char* topStartName, const char* bottomCurveName, const char* topCurveName,
                    const ParameterDescriptor* widthDescriptor, bool independentStarts,
                    const ParameterDescriptor* startDescriptor);

    static const ParameterDescriptor* GetCurveTypeDescriptor();

    void Store(TavuProtocolMessage::SlopedDiscreteRange& message) const;
    void Recall(const TavuProtocolMessage::SlopedDiscreteRange& message);

    void HandleChildLinkedValueAboutToChange(Object* child, ParameterValue& newValue) override;
    void HandleChildLinkedValueChanged(Object* child, ChangeType changeType) override;

    // The gain the zone applies to a key or velocity, 0 to 2^Q.
    template <int Q> int32_t GetFixedMultiplier(int key) const;

    bool HasIndependentSlopeStarts() const { return mIndependentStarts; }
    int GetBottomWidth() const { return mBottomWidth.GetInt(); }
    int GetTopWidth() const { return mTopWidth.GetInt(); }
    int GetBottomSlopeStart() const { return mBottomStart.GetInt(); }
    int GetTopSlopeStart() const { return mTopStart.GetInt(); }
    LinkedValueObject& GetBottomWidthParameter() { return mBottomWidth; }
    LinkedValueObject& GetTopWidthParameter() { return mTopWidth; }
    LinkedValueObject& GetBottomSlopeStartParameter() { return mBottomStart; }
    LinkedValueObject& GetTopSlopeStartParameter() { return mTopStart; }
    IntParameter& GetBottomCurveParameter() { return mBottomCurve; }
    IntParameter& GetTopCurveParameter() { return mTopCurve; }

    // The quarter-sine shaping of a linear Q14 or Q15 fraction.
    template <int Q> static int32_t ShapeCurve(int curveType, int32_t x);

  private:
    void ShrinkBottomWidth();
    void ShrinkTopWidth();

    LinkedValueObject mBottomWidth;
    LinkedValueObject mTopWidth;
    LinkedValueObject mBottomStart;
    LinkedValueObject mTopStart;
    IntParameter mBottomCurve;
    IntParameter mTopCurve;
    bool mIndependentStarts = false;
};

extern template int32_t SlopedDiscreteRange::GetFixedMultiplier<14>(int) const;
extern template int32_t SlopedDiscreteRange::GetFixedMultiplier<15>(int) const;
extern template int32_t SlopedDiscreteRange::ShapeCurve<14>(int, int32_t);
extern template int32_t SlopedDiscreteRange::ShapeCurve<15>(int, int32_t);

} // namespace Quorvane
