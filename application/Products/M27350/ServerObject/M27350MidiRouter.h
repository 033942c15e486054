#pragma once

#include "MIDI/MidiRouterBase.h"
#include "Object/ServerObject.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
class Track;
} // namespace Quorvane

namespace Quorvane::M27350
{
class RootObject;
class MainOutput;

// The product's MIDI router: with "Enable MIDI Router" on it sends notes,
// expression and pitch bend to the product's fixed tracks, maps program
// changes to scenes and a set of controllers to the panel's drawbars,
// touch-bar target and organ, echoes the own keyboard to "External MIDI"
// and takes the master coarse-tuning message. Every object it reads while
// routing is bound when it is built: the handlers run on the sub-rate
// thread for every message and neither allocate nor look anything up.
class MidiRouter : public ServerObject, public MidiRouterBase, private Object::Listener
{
  public:
    static constexpr int kNumRoutedTracks = 5;
    static constexpr int kEffectTrack = 4;
    static constexpr int kKeyLayerTrack = 3;
    static constexpr int kWahEffectType = 5;
    static constexpr int kControlPedalAuto = 0;
    static constexpr int kMaxSceneProgram = 15;

    explicit MidiRouter(RootObject* root);
    ~MidiRouter() override;
    MidiRouter(const MidiRouter&) = delete;
    MidiRouter& operator=(const MidiRouter&) = delete;

    bool HandleNoteOnMessage(const MidiMessageContext& context, const MidiMessage& message,
                             Performance* performance) override;
    bool HandleNoteOffMessage(const MidiMessageContext& context, const MidiMessage& message,
                              Performance* performance) override;
    bool HandlePitchWheelMessage(const MidiMessageContext& context, const MidiMessage& message,
                                 Performance* performance) override;
    bool HandleControllerMessage(const MidiMessageContext& context, const MidiMessage& message,
                                 Performance* performance) override;
    void HandleProgramChangeMessage(const MidiMessage& message) override;
    bool HandleChannelPressureMessage(const MidiMessageContext& context, const MidiMessage& message,
                                      Performance* performance) override;
    bool HandlePolyAfterMessage(const MidiMessageContext& context, const MidiMessage& message,
                                Performance* performance) override;
    int HandleSysExMessage(const MidiMessageContext& context, const MidiMessage& message) override;

    // The drawbar controllers' centred taper: 0 gives 0.0, 64 gives 0.5,
    // 127 gives 1.0.
    static float CentredPosition(int value);
    // The performance transpose of a master coarse-tuning message, or false
    // when the message is not one for the device `globalChannel`.
    static bool DecodeCoarseTuning(const MidiMessage& message, int globalChannel, int& transpose);

    // The master equaliser the drawbar controllers reach with "Target" "EQ";
    // the engine's main output unless a test gives another.
    void BindMainOutput(MainOutput* output);

    bool IsPitchBendToKeyLayer() const { return mPitchBendToKeyLayer.load(); }
    int GetLastExpression() const { return mLastExpression.load(); }

  protected:
    bool IsPerformanceActive(const Performance* performance) const override;
    // The root server object's current performance, on the sub-rate thread.
    virtual Performance* GetCurrentPerformance() const;

  private:
    void ObjectDeleted(Object* object) override;
    void ObjectValueAboutToChange(Object* object) override;
    void ObjectValueChanged(Object* object) override;

    bool IsEnabled() const;
    bool IsDemoPlaying() const;
    bool IsWahPedalling() const;
    static Track* RoutedTrack(Performance* performance, int index);
    static Track* NoteTrack(Performance* performance, int index);
    static void SendToTrack(Performance* performance, int index, const MidiMessageContext& context,
                            const MidiMessage& message);
    void SendDrawbar(int drawbar, int value);
    void Watch(Object*& slot, Object* object);
    template <class F> void ForEachWatched(F&& f);
    void UpdatePitchBendToKeyLayer();
    // Sends expression v to tracks 0 to 3 on the sub-rate thread: the
    // watched parameters change on other threads.
    void ResetExpression(int value);
    template <class F> void RunOnSubRate(F&& work);

    RootObject* mRoot;
    Object* mEnableRouter = nullptr;
    Object* mControlPedalConnected = nullptr;
    Object* mControlPedalTarget = nullptr;
    Object* mEffectType = nullptr;
    Object* mInsertEffectOnOff = nullptr;
    Object* mSectionOnOff[4] = {};
    Object* mMatrixTarget = nullptr;
    Object* mDemoPlaying = nullptr;
    Object* mAssignableTypes[2] = {};
    Object* mKeyLayerBars[9] = {};
    Object* mEqBands[9] = {};
    // The system preferences the engine keeps; null without an engine.
    Object* mGlobalChannel = nullptr;
    Object* mLocalControl = nullptr;
    Object* mExternalMidiOutput = nullptr;
    std::atomic<bool> mPitchBendToKeyLayer{false};
    std::atomic<int32_t> mLastExpression{127};
    // Tasks queued to the sub-rate thread that still reach this router.
    std::atomic<int32_t> mQueuedTasks{0};
};
} // namespace Quorvane::M27350
