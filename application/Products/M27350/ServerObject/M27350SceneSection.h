#pragma once

#include "Bank/PerformanceSelect.h"
#include "M27350SectionBase.h"
#include "Object/ChangeBroadcaster.h"
#include "Object/ObjectGroup.h"
#include "Object/SoundLists.h"
#include "Parameter/ParameterBase.h"
#include "ProductBase/SectionElements/SaveLoadUserFileParameters.h"
#include "Util/QueuedWorkLifetime.h"
#include "Util/SharedThreadTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace Quorvane
{
class Performance;
class PerformanceSelect;
} // namespace Quorvane

namespace Quorvane::M27350
{
// "Scene Control": 16 slots (banks A to D of scenes 1 to 4) of stored
// performances, choosing, storing and reverting scenes, mirrors of four
// settings of the current performance and the scene files on the stick.
class SceneSection : public SectionBase,
                     public Object::Listener,
                     public ChangeListener,
                     public SharedThreadTimer
{
  public:
    static constexpr int kNumScenes = 16;
    static constexpr int kRevertMs = 200;
    static constexpr int kPanelModeSaveScene = 18;
    static constexpr int kPanelModeLoadScene = 19;

    // "BELVONTAINE_<n>.SCE" in "JEX/BELVONTAINE" on the stick.
    class SaveLoadSCEFileParameters : public ProductSectionElements::SaveLoadUserFileParameters
    {
      public:
        SaveLoadSCEFileParameters();
        ~SaveLoadSCEFileParameters() override;
        std::string AdjustFileNameToNameParam(const std::string& fileName) const override;
        std::string AdjustNameParamToFileName(const std::string& name) const override;
    };

    explicit SceneSection(RootObject* root);
    ~SceneSection() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void ObjectDatabaseIdChanged(Object* object) override;
    void ChildChanged(Object* object, int index, Object* oldChild) override;
    void ChildAdded(Object* object, int index, int count) override;
    void ChildRemoved(Object* object, int index, int count) override;
    void ObjectDeleted(Object* object) override;
    void ObjectValueChanged(Object* object) override;
    // The performance's settings are mirrored once they have changed.
    void ObjectValueAboutToChange(Object* /*object*/) final {}
    void ChangeListenerCallback(ChangeBroadcaster* broadcaster) override;

    void Initialize();
    // Sets "Scene Bank" and "Scene" together and chooses that slot once, as
    // a program change does: no slot between the old and the new is chosen.
    void ChooseScene(int bank, int scene);
    void UpdatePerformance();
    void UpdateBankAndScene();
    void RunWriteScene();
    void RunRevertProcess();

    // "JEX Belvontaine Scene B3" for bank 1, number 2.
    static std::string MakeSceneName(int bank, int number);

    FixedSizeSoundList<kNumScenes>& GetScenes() { return mScenes; }
    IntParameter& GetSceneBank() { return mSceneBank; }
    IntParameter& GetScene() { return mScene; }
    IntParameter& GetOctave() { return mOctave; }
    IntParameter& GetTempo() { return mTempo; }
    BoolParameter& GetRotaryEnable() { return mRotaryEnable; }
    IntParameter& GetRotaryType() { return mRotaryType; }
    ReadOnlyBoolParameter& GetSceneEdited() { return mSceneEdited; }
    BoolParameter& GetTriggerRevertScene() { return mTriggerRevertScene; }
    IntParameter& GetWriteBank() { return mWritePosition.GetChild(0); }
    IntParameter& GetWriteNumber() { return mWritePosition.GetChild(1); }
    BoolParameter& GetTriggerWriting() { return mTriggerWriting; }
    SaveLoadSCEFileParameters& GetSceneFiles() { return mSceneFiles; }
    Performance* GetFollowedPerformance() const { return mPerformance.load(); }

  protected:
    void TimerCallback() override;
    // The engine's background task thread; here when there is no engine.
    virtual void QueueBackgroundTask(std::function<void()> task);
    // The engine's sub-rate task queue; here when there is no engine.
    virtual void QueueSubRateTask(std::function<void()> task);

  private:
    PerformanceSelect* GetSelector() const;
    void ChooseCurrentSlot();
    // Writes as RunWriteScene, but into the slot taken when the write was
    // asked for (the write position may have moved since), and shows it
    // only while no scene was chosen since the given count of choices.
    void RunWriteSceneForChoice(std::uint64_t choice, int bank, int number);
    void Unfollow();
    void SetInternal(Object& parameter, const ParameterValue& value);
    // Room for what UpdatePerformance binds to in a performance about to be
    // chosen.
    void PrepareBindings(Performance& performance, ListenerRoom& room) const;

    FixedSizeSoundList<kNumScenes> mScenes{"Scenes"};
    IntParameter mSceneBank;
    IntParameter mScene;
    IntParameter mOctave;
    IntParameter mTempo;
    BoolParameter mRotaryEnable;
    IntParameter mRotaryType;
    ReadOnlyBoolParameter mSceneEdited;
    BoolParameter mTriggerRevertScene;
    std::atomic<std::int64_t> mRememberedRow{0};
    FixedSizeObjectGroup<IntParameter, 2u> mWritePosition{"Write Position"};
    BoolParameter mTriggerWriting;
    SaveLoadSCEFileParameters mSceneFiles;
    std::atomic<int> mUpdateDepth{0};
    // Counts the scenes chosen, so that a write queued before a choice does
    // not show its slot over the newer one.
    QueuedWorkLifetime mQueuedWork;
    std::atomic<std::uint64_t> mChoices{0};
    std::atomic<Performance*> mPerformance{nullptr};
    std::atomic<Object*> mPanelMode{nullptr};
    std::atomic<Object*> mWatchedOctave{nullptr};
    std::atomic<Object*> mWatchedTempo{nullptr};
    std::atomic<Object*> mWatchedRotaryEnable{nullptr};
    std::atomic<Object*> mWatchedRotaryType{nullptr};
    PerformanceBindingPreparation mBindingPreparation{[this](Performance& performance, ListenerRoom& room)
                                                      { PrepareBindings(performance, room); }};
};
} // namespace Quorvane::M27350
