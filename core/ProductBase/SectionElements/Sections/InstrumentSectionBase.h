#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "ProductBase/SectionElements/Sections/SectionListenTrackChangeBase.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
class MidiInputDevice;
class MidiMessage;
class Program;
class ProgramContainer;
class SoundLists;
class SoundList;

namespace ProductSectionElements
{
// All variations of a section counted through, from 0; -1 ("---") for a
// program in no list. Each section has its own, so that one section's
// count never clips another's numbers.
class ConsecutiveVariationNumberDescriptor : public IntParameterDescriptor
{
  public:
    ConsecutiveVariationNumberDescriptor();

    int GetMinValue() const override { return -1; }
    int GetMaxValue() const override { return mMax.load(std::memory_order_acquire); }
    void SetMaxValue(int max) { mMax.store(max, std::memory_order_release); }
    std::string ConvertValueToText(const ParameterValue& value) const override;
    ParameterValue ConvertTextToValue(const std::string& text) const override;

  private:
    std::atomic<int> mMax{0};
};

// The part of an instrument section that chooses the sound of its track:
// variations are programs of the sound database in one sound list per
// category. A selection settles for 100 ms, then the variation's program is
// copied into the track as one undoable change; a program the track gets
// in any other way is looked up in the lists and shown.
//
// Everything that changes the variation parameters or loads a program runs
// as a sub-rate task; the timers never wait while holding the section mutex.
class InstrumentSectionBase : public SectionListenTrackChangeBase, public ParameterDescriptor::Listener
{
  public:
    static constexpr int kVariationChangeDelayMs = 100;

    InstrumentSectionBase(int trackIndex, const char* name, int highestCategory, int initialLastVariation);
    ~InstrumentSectionBase() override;

    void Initialize(SoundLists& lists, int firstLow, int firstHigh, int secondLow, int secondHigh,
                    const char* categoryName, const ParameterDescriptor* categoryDescriptor);

    Track* GetTrack() const;
    // The track's program, held for the caller: the track may replace it.
    std::shared_ptr<Program> GetProgram() const;
    ProgramContainer* GetProgramContainer() const;
    bool IsActive() const;

    virtual void HandlePitchWheelMessage(const MidiInputDevice* device, const MidiMessage& message);
    void ParameterDescriptorChanged(const ParameterDescriptor* descriptor) override;
    void ParameterDescriptorDeleted(const ParameterDescriptor* descriptor) override;

    int CalculateVariationNumber(int category, int index) const;
    int CalculateCategoryHeadNumber(int category) const { return CalculateVariationNumber(category, 0); }
    int CalculateCategoryEndNumber(int category) const { return CalculateVariationNumber(category + 1, -1); }
    void UpdateVariationNumber(int category, int index);
    void UpdateVariationDescriptor(int category);
    void SetVariationAndDesc(int category, int variation);
    void SetCategoryAndVariationSameTime(int category, int variation);
    void SetLastSelectedVariation(int category, int variation);
    void ConvertVarNumberToCategoryAndVar();
    void VariationChangeProcess();
    void RunProgramChange();
    void UpdateBeforePerformanceProgramNumber(long long row, std::string& name);

    IntParameter& GetCategory() { return mCategory; }
    IntParameter& GetPresetVariation() { return mPresetVariation; }
    IntParameter& GetVariationNumber() { return mVariationNumber; }
    StringParameter& GetVariationName() { return mVariationName; }
    IntParameter& GetBeforePerformanceVariationNumber() { return mBeforePerformanceVariationNumber; }
    StringParameter& GetBeforePerformanceVariationName() { return mBeforePerformanceVariationName; }
    const ConsecutiveVariationNumberDescriptor& GetVariationNumberDescriptor() const
    {
        return mNumberDescriptor;
    }
    int GetLastVariation(int category) const;

  protected:
    void UpdateTrackChildImmediately() override;
    void UpdateTrackChild() override;
    void DoBeforeUpdateTrackList() override;
    void SubHandleChildValueAboutToChange(Object* child, ParameterValue& value) override;
    void SubHandleChildValueChangedDoAlways(Object* child, ChangeType changeType) override;
    void SubHandleChildValueChanged(Object* child, ChangeType changeType) override;

    virtual void ProgramChanged(Program* /*program*/) {}
    virtual void AdditionalInitialize() {}
    virtual void VariationSelectMessage() {}
    virtual void SubUpdateTrackChild() {}
    virtual void DoBeforeVariationChangeTimerStart() {}
    virtual void DoBeforeVariationChangePushed(bool /*differs*/) {}
    virtual void DoAfterVariationChangeFinished() {}
    virtual bool ShouldUseSendForDynamicsEffect() = 0;
    virtual bool ShouldUseDynamicsEffect(Program* program) = 0;

    // Stops the variation-change timer, waiting for a running callback; a
    // deriving class calls it first in its destructor.
    void StopInstrumentTimers();

  private:
    class VariationChangeSharedThreadTimer : public SharedThreadTimer
    {
      public:
        explicit VariationChangeSharedThreadTimer(InstrumentSectionBase* section) : mSection(section) {}
        ~VariationChangeSharedThreadTimer() override { StopTimer(); }

      protected:
        void TimerCallback() override;

      private:
        InstrumentSectionBase* mSection;
    };

    SoundList* GetList(int category) const;
    int GetNumLists() const;
    void RecomputeNumberMaximum();
    void WatchDescriptor(const ParameterDescriptor* descriptor);
    std::string TextOfVariation(int category, int variation) const;
    void SetInternal(ParameterBase& parameter, const ParameterValue& value);
    void StartVariationTimer();
    // Stops the variation timer without waiting (the sub-rate thread must
    // not wait for a callback that waits for it); the load its callback may
    // have queued then finds it stopped.
    void CancelVariationChange();
    bool InFirstRange(int category) const { return category >= mFirstLow && category <= mFirstHigh; }
    bool InSecondRange(int category) const { return category >= mSecondLow && category <= mSecondHigh; }

    ConsecutiveVariationNumberDescriptor mNumberDescriptor;
    IntParameter mCategory;
    IntParameter mPresetVariation;
    IntParameter mVariationNumber;
    StringParameter mVariationName;
    std::atomic<bool> mRecallFlag{false};
    std::atomic<bool> mFirstUpdate{true};
    std::atomic<int> mPendingCategory{0};
    std::atomic<int> mPendingVariation{0};
    std::atomic<int> mProgramChangeDepth{0};
    std::vector<int> mLastVariation;
    int mFirstLow = 0;
    int mFirstHigh = 0;
    int mSecondLow = 0;
    int mSecondHigh = 0;
    int mSecondRangeCategory = 0;
    int mLastRememberedCategory = -1;
    std::atomic<const ParameterDescriptor*> mWatchedDescriptor{nullptr};
    std::atomic<int> mConversionDepth{0};
    std::atomic<int> mNumberUpdateDepth{0};
    std::atomic<int> mDescriptorUpdateDepth{0};
    std::atomic<int> mCategoryChangeDepth{0};
    SoundLists* mSoundLists = nullptr;
    VariationChangeSharedThreadTimer mVariationTimer{this};
    std::atomic<unsigned> mVariationGeneration{0};
    std::atomic<unsigned> mVariationArmed{0};
    const int mVariationChangeDelay = kVariationChangeDelayMs;
    IntParameter mBeforePerformanceVariationNumber;
    StringParameter mBeforePerformanceVariationName;
};
} // namespace ProductSectionElements
} // namespace Quorvane
