#pragma once

#include "Bank/InstrumentTrack.h"
#include "Parameter/ParameterBase.h"
#include "application/Products/M27350/ServerObject/Sections/M27350InstrumentSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Quorvane
{
class DynamicProgramPatch;
class MidiInputDevice;
class MidiMessage;
class Program;
} // namespace Quorvane

namespace Quorvane::M27350
{
struct OrganBinding;

// The panel's view of the organ: drawbars, manual selection, percussion,
// vibrato, split and the rotary speaker, bound to the organ patch in the
// first patch slot of the track's program (three models through one table)
// or, for the combo organs, to the program's rotary speaker insert.
class OrganSection : public InstrumentSection, private ProgramBindingPreparer
{
  public:
    static constexpr int kRole = 0;
    static constexpr int kNumDrawbars = 9;
    // The rotary speed the rotor pedal reads: -1 while the organ is not
    // active or has no speed switch bound.
    static constexpr int kNoRotarySpeed = -1;
    static constexpr int kRotarySpeedController = 82;
    static constexpr int kBendFastThreshold = 12287;
    static constexpr int kBendSlowThreshold = 4096;
    static constexpr int kBendCentre = 8192;

    enum UpperLower : int
    {
        UpperLowerUpper = 0,
        UpperLowerLower = 1,
        UpperLowerShowLower = 2,
    };

    OrganSection();
    ~OrganSection() override;

    void ProgramChanged(Program* program) override;
    // Room on every object of the program the section may bind, under either
    // manual and booster state, for the binding and for its own entry left
    // nulled while a notification runs elsewhere; the slice's rebinding to
    // the program then needs no heap.
    static void ReserveBindingRoom(Program& program);
    void UpdateFirstDynamicPatch();
    void UpdateParameters();
    void RecallDrawbarValue(int index);
    void SetDrawbarSelect(int value);
    void HandleControllerMessage(const MidiInputDevice* device, const MidiMessage& message);
    void HandlePitchWheelMessage(const MidiInputDevice* device, const MidiMessage& message) override;
    bool ShouldUseDynamicsEffect(Program* /*program*/) override { return true; }

    void ObjectDeleted(Object* object) override;
    void ChildAdded(Object* object, int index, int count) override;
    void ChildRemoved(Object* object, int index, int count) override;
    void ChildRearranged(Object* object, const std::vector<int>& newPositions) override;
    void ChildChanged(Object* object, int index, Object* oldChild) override;

    // Called with the rotary speed (or kNoRotarySpeed) on every rebinding
    // and speed change: the keyboard's rotor pedal, on its own thread, reads
    // only what this published, never the bindings. Set before the section
    // is bound.
    void SetRotarySpeedPublisher(std::function<void(int)> publisher) { mPublisher = std::move(publisher); }
    int GetPublishedRotarySpeed() const { return mPublished.load(std::memory_order_acquire); }

    IntParameter& GetOrganSplit() { return mOrganSplit; }
    IntParameter& GetOrganSplitPoint() { return mOrganSplitPoint; }
    IntParameter& GetUpperLower() { return mUpperLower; }
    IntParameter& GetPercussion() { return mPercussion; }
    IntParameter& GetVibratoChorus() { return mVibratoChorus; }
    IntParameter& GetRotaryEnable() { return mRotaryEnable; }
    IntParameter& GetRotarySpeed() { return mRotarySpeed; }
    IntParameter& GetRotarySlow() { return mRotarySlow; }
    IntParameter& GetRotaryFast() { return mRotaryFast; }
    IntParameter& GetDrawbar(int index) { return mDrawbars[index]; }
    Object* GetDrawbarTarget(int index) const { return mDrawbarTargets[index]; }
    Object* GetRotarySpeedTarget() const { return mRotarySpeedTarget; }

    static const FixedStringListParameterDescriptor& GetTypeDescriptor();
    static const ParameterDescriptor& GetDrawbarDescriptor();
    static const ParameterDescriptor& GetRotaryElementSpeedDescriptor();

  protected:
    void SubObjectValueChanged(Object* object) override;
    void SubHandleChildValueChanged(Object* child, ChangeType changeType) override;
    void SubHandleChildValueChangedDoAlways(Object* child, ChangeType changeType) override;

  private:
    class FlagScope
    {
      public:
        explicit FlagScope(uint8_t& flag) : mFlag(flag), mPrevious(flag) { mFlag = 1; }
        ~FlagScope() { mFlag = mPrevious; }
        FlagScope(const FlagScope&) = delete;
        FlagScope& operator=(const FlagScope&) = delete;

      private:
        uint8_t& mFlag;
        uint8_t mPrevious;
    };

    void PrepareProgramBindings(InstrumentTrack& track, Program& program) override;
    // Room for the rebinding to the program of the section's track in a
    // performance about to be chosen.
    void PreparePerformanceBindings(Performance& performance);
    // The program's room and that on the track's switches.
    static void ReserveTrackBindingRoom(InstrumentTrack& track, Program& program);
    // LED set 7 of the current handler set to "Preset": on the sub-rate
    // thread handed to the background thread (it resolves paths over the
    // panel's client and talks to the panel), once for any number of
    // changes asked before it runs.
    static void ReturnDisplayToPreset();
    static void SetDisplayToPreset();
    static const OrganBinding* BindingFor(int model);
    const OrganBinding* GetBinding() const;
    int GetModelType() const;
    void UpdateDrawbar();
    void UpdatePercussion();
    void UpdateVibrato();
    void ConnectDrawbars(const char* const* paths);
    void ConnectTW3Drawbar();
    void ConnectJEXBelvontaineDrawbar();
    void ConnectComboCompactDrawbar();
    void ConnectTW3VibratoChorus();
    void UpdateFromUpperLowerChange();
    void UpdateFromMTBChange();
    void SetParamObjectValue(IntParameter& parameter, Object* target);
    void StopListeningToDrawbars();
    void StopListeningToBindings();
    int32_t GetTransposition() const;
    void WriteToTarget(Object* target, int32_t value);
    void PublishRotarySpeed();
    bool IsLower() const;
    Object* Bind(Object* target);
    void Unbind(Object*& target);

    IntParameter mOrganSplit;
    IntParameter mOrganSplitPoint;
    IntParameter mUpperLower;
    IntParameter mPercussion;
    IntParameter mVibratoChorus;
    IntParameter mRotaryEnable;
    IntParameter mRotarySpeed;
    IntParameter mRotarySlow;
    IntParameter mRotaryFast;
    IntParameter mDrawbars[kNumDrawbars];

    Object* mPatchList = nullptr;
    DynamicProgramPatch* mFirstPatchSlot = nullptr;
    Object* mManualSelect = nullptr;
    Object* mRotaryOnOff = nullptr;
    Object* mRotarySpeedTarget = nullptr;
    Object* mRotarySlowTarget = nullptr;
    Object* mRotaryFastTarget = nullptr;
    Object* mSplitOnOff = nullptr;
    Object* mSplitPoint = nullptr;
    Object* mPercussionTarget = nullptr;
    Object* mVibratoTarget = nullptr;
    Object* mDrawbarTargets[kNumDrawbars] = {};
    Object* mOctaveShift = nullptr;
    Object* mEnableKeyboard = nullptr; // watched for the published rotary speed
    Object* mProgramTranspose = nullptr;
    Object* mPatchTranspose = nullptr;
    int32_t mLastPitchBend = kBendCentre;
    uint8_t mSettingType = 0;
    uint8_t mUpdating = 0;
    std::function<void(int)> mPublisher;
    std::atomic<int> mPublished{kNoRotarySpeed};
    PerformanceBindingPreparation mProgramRoom{[this](Performance& performance, ListenerRoom& /*room*/)
                                               { PreparePerformanceBindings(performance); }};
};
} // namespace Quorvane::M27350
