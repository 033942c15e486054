#pragma once

#include "Bank/PerformanceSelect.h"
#include "Object/ServerObject.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterControlTaper.h"
#include "Util/SharedThreadTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Quorvane
{
class ListenerRoom;
class Performance;
class Track;
class TrackList;

namespace ProductSectionElements
{
// A front-panel section bound to the track at a fixed index of the current
// performance. It follows performance changes, track inserts, removals and
// rearrangements, a change of the entry's track type and replaced children
// of the track, and mirrors the track's "Enable" and output "Volume" into
// "Section On/Off" and "Section Volume". It never keeps a performance
// alive: every pointer is cleared when its object is deleted.
//
// Rebinding and recalling run on the sub-rate thread, one task each, and
// nothing waits on the sub-rate queue while holding the section mutex: the
// sub-rate thread takes that mutex when it replaces the performance.
class SectionListenTrackChangeBase : public ServerObject, public Object::Listener
{
  public:
    // Tenths of a decibel, -850 (minus infinity) to 0, with a knob taper that
    // spends most of its travel above -50 dB.
    class SectionVolumeGainDbParameterDescriptor : public MinusInfinityGainDecibelParameterDescriptor
    {
      public:
        class SectionVolumeControlTaper : public PiecewiseLinearParameterControlTaper
        {
          public:
            explicit SectionVolumeControlTaper(const ParameterDescriptor& descriptor);
        };

        SectionVolumeGainDbParameterDescriptor();
        const ParameterControlTaper* GetControlTaper() const override { return &mSectionTaper; }

        static const SectionVolumeGainDbParameterDescriptor& GetInstance();

      private:
        SectionVolumeControlTaper mSectionTaper;
    };

    static constexpr int kRebindDelayMs = 300;
    // Listener entries a binding takes on its object: its own, and its entry
    // there maybe still nulled from before (not compacted while the
    // notification that rebinds runs).
    static constexpr std::size_t kBindingRoom = 2;

    SectionListenTrackChangeBase(int trackIndex, const char* name, bool hasSectionParameters);
    ~SectionListenTrackChangeBase() override;

    void HandleChildValueAboutToChange(Object* child, ParameterValue& newValue) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void ObjectDeleted(Object* object) override;
    void ChildChanged(Object* object, int index, Object* oldChild) override;
    void ChildAdded(Object* object, int index, int count) override;
    void ChildRemoved(Object* object, int index, int count) override;
    void ChildRearranged(Object* object, const std::vector<int>& newPositions) override;
    void ObjectValueChanged(Object* object) override;

    void UpdateTrackList();
    void UpdateTrack(bool force);
    Track* GetTrackFromTrackList(unsigned index);
    int GetTrackType() const;
    bool JudgeSectionEnable();
    void UpdateSectionEnable();
    void SetTrackEnable(bool enable);
    void UpdateTrackChildByRecalling();
    void UpdateTrackChildFromTimer();
    void UpdateProductParameters();
    void SetSectionVolumeDesc(const ParameterDescriptor* descriptor);
    void ResetSectionVolumeDesc();

    int GetTrackIndex() const { return mTrackIndex; }
    Track* GetCurrentTrack() const { return mCurrentTrack.load(std::memory_order_acquire); }
    TrackList* GetTrackList() const { return mTrackList.load(std::memory_order_acquire); }
    BoolParameter& GetSectionOnOff() { return mSectionOnOff; }
    IntParameter& GetSectionVolume() { return mSectionVolume; }

  protected:
    virtual void SubObjectValueChanged(Object* /*object*/) {}
    virtual void UpdateTrackChildImmediately() {}
    virtual void UpdateTrackChild() {}
    virtual void DoBeforeUpdateTrackList() {}
    virtual void SubUpdateTrack() {}
    virtual void SetSectionEnable() { SetTrackEnable(true); }
    virtual void SetSectionDisable() { SetTrackEnable(false); }
    virtual bool SubJudgeSectionEnable() { return true; }
    virtual void SubSetTrackEnable(bool /*enable*/) {}
    virtual void DoBeforeRecallSectionEnable() {}
    virtual void DoAfterRecallSectionDisable() {}
    virtual void SubHandleChildValueAboutToChange(Object* /*child*/, ParameterValue& /*value*/) {}
    virtual void SubHandleChildValueChangedDoAlways(Object* /*child*/, ChangeType /*changeType*/) {}
    virtual void SubHandleChildValueChanged(Object* /*child*/, ChangeType /*changeType*/) {}

    // Runs the work as one task of the sub-rate queue and waits for it; at
    // once on the sub-rate thread or while that thread does not work. Never
    // call it holding the section mutex.
    static void RunOnSubRate(const std::function<void()>& work);

    // Stops the section's timers and its preparing of bindings, waiting for
    // a running callback. A deriving class calls it first in its destructor,
    // so that no callback reaches its members as they go.
    void StopSectionTimers();
    // The track at the index in a performance, for a preparation of
    // bindings; null past the last.
    static Track* TrackAt(Performance& performance, int index);

    bool IsUpdating() const { return mUpdateFlag.load(std::memory_order_acquire); }
    int GetNotificationDepth() const { return mNotificationDepth.load(std::memory_order_acquire); }
    std::mutex& GetSectionMutex() { return mSectionMutex; }
    // Stops the track-child timer without waiting for a running callback
    // (which may itself wait for the sub-rate thread); a recall that callback
    // has queued then finds it stopped and does nothing.
    void StopTrackChildTimer();

    // Sets the update flag for a scope and puts the previous value back,
    // also when an exception passes.
    class UpdateScope
    {
      public:
        explicit UpdateScope(std::atomic<bool>& flag) : mFlag(flag), mPrevious(flag.exchange(true)) {}
        ~UpdateScope() { mFlag.store(mPrevious); }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

      private:
        std::atomic<bool>& mFlag;
        bool mPrevious;
    };
    // Raises an atomic depth for a scope.
    class DepthScope
    {
      public:
        explicit DepthScope(std::atomic<int>& depth) : mDepth(depth) { mDepth.fetch_add(1); }
        ~DepthScope() { mDepth.fetch_sub(1); }
        DepthScope(const DepthScope&) = delete;
        DepthScope& operator=(const DepthScope&) = delete;

      private:
        std::atomic<int>& mDepth;
    };

  private:
    class UpdateTrackChildSharedThreadTimer : public SharedThreadTimer
    {
      public:
        explicit UpdateTrackChildSharedThreadTimer(SectionListenTrackChangeBase* section) : mSection(section)
        {
        }
        ~UpdateTrackChildSharedThreadTimer() override { StopTimer(); }

      protected:
        void TimerCallback() override;

      private:
        SectionListenTrackChangeBase* mSection;
    };
    class UpdateTrackSharedThreadTimer : public SharedThreadTimer
    {
      public:
        explicit UpdateTrackSharedThreadTimer(SectionListenTrackChangeBase* section) : mSection(section) {}
        ~UpdateTrackSharedThreadTimer() override { StopTimer(); }
        void SetForce(bool force) { mForce.store(force); }

      protected:
        void TimerCallback() override;

      private:
        SectionListenTrackChangeBase* mSection;
        std::atomic<bool> mForce{false};
    };

    static PerformanceSelect* GetPerformanceSelector();
    void SetSectionValue(ParameterBase& parameter, const ParameterValue& value);
    // The mirrored volume, copied while the notification depth is raised so
    // that the copy is never written back.
    void CopyTrackVolume();
    void Listen(Object* object);
    void Unlisten(Object* object);
    // Room for what UpdateTrackList binds to in a performance about to be
    // chosen.
    void PrepareBindings(Performance& performance, ListenerRoom& room) const;

    UpdateTrackChildSharedThreadTimer mTrackChildTimer{this};
    UpdateTrackSharedThreadTimer mTrackUpdateTimer{this};
    std::atomic<TrackList*> mTrackList{nullptr};
    const int mTrackIndex;
    std::atomic<Track*> mCurrentTrack{nullptr};
    BoolParameter mSectionOnOff;
    IntParameter mSectionVolume;
    std::mutex mSectionMutex;
    std::atomic<bool> mUpdateFlag{false};
    std::atomic<int> mNotificationDepth{0};
    // Counts starts and stops of the track-child timer; a recall runs only
    // when no stop came after the start that armed it.
    std::atomic<unsigned> mTrackChildGeneration{0};
    std::atomic<unsigned> mTrackChildArmed{0};
    std::atomic<Object*> mTypeLink{nullptr};
    std::atomic<Object*> mEnableLink{nullptr};
    std::atomic<Object*> mVolumeLink{nullptr};
    const bool mHasSectionParameters;
    PerformanceBindingPreparation mBindingPreparation{[this](Performance& performance, ListenerRoom& room)
                                                      { PrepareBindings(performance, room); }};
};
} // namespace ProductSectionElements
} // namespace Quorvane
