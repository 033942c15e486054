#pragma once

#include "Bank/InstrumentTrack.h"
#include "Parameter/ParameterBase.h"
#include "application/Products/M27350/ServerObject/Sections/M27350InstrumentSection.h"

#include <cstdint>

namespace Quorvane
{
class Program;
} // namespace Quorvane

namespace Quorvane::M27350
{
// The key/layer track's nine touch-sensor bars, each bound to one macro
// modifier of the track's program and scaled by its own maximum, and the
// types of the program's first two assignable macros.
class KeyLayerSection : public InstrumentSection, private ProgramBindingPreparer
{
  public:
    static constexpr int kRole = 3;
    static constexpr int kNumBars = 9;
    // The macro each bar sets, by path in the program; the product keeps
    // the same macros across a reload of the stored programs.
    static const char* const kBarTargetPaths[kNumBars];
    static constexpr int kNumTypeTargets = 2;
    // "Bar 6" passes values below zero through unscaled; "Bar 7" goes
    // through the pitch-LFO frequency taper.
    static constexpr int kPitchLfoIntensityBar = 5;
    static constexpr int kPitchLfoFrequencyBar = 6;
    static constexpr int kFullScale = 1000;

    KeyLayerSection();
    ~KeyLayerSection() override;

    void ProgramChanged(Program* program) override;
    // Room on the program's bar and type targets for the section's binding
    // and its own entry left nulled while a notification runs elsewhere.
    static void ReserveBindingRoom(Program& program);
    void RecallBarValue(int bar);
    void ObjectDeleted(Object* object) override;
    bool ShouldUseSendForDynamicsEffect() override { return true; }

    IntParameter& GetBar(int bar) { return mBars[bar]; }
    IntParameter& GetBarMax(int bar) { return mBarMax[bar]; }
    IntParameter& GetAssignableType(int index) { return mAssignableTypes[index]; }
    IntParameter& GetTaperX() { return mTaperX; }
    IntParameter& GetTaperY() { return mTaperY; }
    Object* GetBarTarget(int bar) const { return mBarTargets[bar]; }

    // The macro value a bar value writes. A maximum below 1 writes 0 above
    // zero and below it (the bar has no range); a taper break at full scale
    // gives full scale at the end of the bar.
    static int32_t ScaleBarToMacro(int bar, int32_t value, int32_t maximum, int32_t taperX, int32_t taperY);
    // The bar value a macro value shows. With a maximum below 1 any value
    // but 0 shows the bar's end in its direction.
    static int32_t ScaleMacroToBar(int bar, int32_t value, int32_t maximum, int32_t taperX, int32_t taperY);
    // One segment pair of the taper: the line (0, 0)-(x, y), then the line
    // (x, y)-(1000, 1000), mirrored below zero.
    static int32_t Taper(int32_t value, int32_t x, int32_t y);

    static const FixedStringListParameterDescriptor& GetTypeDescriptor();
    static const ParameterDescriptor& GetAssignableTypeDescriptor();

  protected:
    void SubObjectValueChanged(Object* object) override;
    void SubHandleChildValueChanged(Object* child, ChangeType changeType) override;

  private:
    void PrepareProgramBindings(InstrumentTrack& track, Program& program) override;
    // Room for the rebinding to the program of the section's track in a
    // performance about to be chosen.
    void PreparePerformanceBindings(Performance& performance);
    void StopListeningToTargets();
    void WriteBarToTarget(int bar);
    int BarIndexOf(const Object* object) const;
    int BarTargetIndexOf(const Object* object) const;

    uint8_t mBinding = 0;
    uint8_t mRecalling = 0; // set while a macro is mirrored into its bar
    IntParameter mBars[kNumBars];
    IntParameter mAssignableTypes[kNumTypeTargets];
    IntParameter mBarMax[kNumBars];
    IntParameter mTaperX;
    IntParameter mTaperY;
    Object* mBarTargets[kNumBars] = {};
    Object* mTypeTargets[kNumTypeTargets] = {};
    PerformanceBindingPreparation mProgramRoom{[this](Performance& performance, ListenerRoom& /*room*/)
                                               { PreparePerformanceBindings(performance); }};
};
} // namespace Quorvane::M27350
