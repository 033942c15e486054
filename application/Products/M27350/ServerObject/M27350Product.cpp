/*
 * Adapts the shared engine to this instrument: it sets preferences at start up, creates the root
 * object, router, main output and panel applications, and brings each performance into a fixed
 * layout of eight tracks. Most methods look up the engine and its root anew on each call and do
 * nothing when either is missing, so they can run before or without a full engine. State that must
 * outlive a factory reset is held in members between the start and end callbacks. The root object
 * has to exist in the engine before the MIDI router can be created.
 */
#include "M27350Product.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/AuxTrack.h"
#include "Bank/Performance.pb.h"
#include "Bank/PerformancePool.h"
#include "Engine/DebugSettings.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "M27350DemoSongParams.h"
#include "M27350MainOutput.h"
#include "M27350MatrixControl.h"
#include "M27350MidiRouter.h"
#include "M27350Registrations.h"
#include "M27350RootObject.h"
#include "M27350SceneSection.h"
#include "ServerObject/Components/Controllers/M27350SensorCalibrationData.pb.h"
#include "SubRate/Components/Modulator/DynamicModulator.h"
#include "SystemServices/BootMode.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "Util/TimeUtil.h"
#include "application/Products/M27350/Diag/DiagPanel.h"
#include "application/Products/M27350/Panel/M27350Panel.h"
#include "application/Products/M27350/Proto1Test/Proto1TestPanel.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"
#include "application/Products/Tinsa/TinsaPanel.h"

#include <Poco/UUID.h>
#include <algorithm>
#include <chrono>

#include <filesystem>
#include <thread>

namespace Quorvane::M27350
{
// Indexed by track position: 0 to 3 are instrument tracks and 4 to 7 auxiliary ones.
// AdjustPerformanceSettings writes these names into every performance, so the order must match its
// ranges.
const char* const TrackRoleNames[8] = {"Organ",  "E. Piano", "A. Piano", "Key/Layer",
                                       "Effect", "Delay",    "Reverb",   "Dynamics"};

// The order must match the cases in CreatePanelApp, since the same index selects both the name and
// the panel.
const char* const Product::kPanelAppNames[kNumPanelApps] = {"Main product", "Proto1 Test", "TINSA", "DIAG"};

std::string Product::GetPanelAppName(int index) const
{
    return index >= 0 && index < kNumPanelApps ? kPanelAppNames[index] : std::string();
}

// Each call builds a new panel and hands over a raw pointer without keeping it. An unknown index
// gives null.
ProductPanelBase* Product::CreatePanelApp(int index)
{
    switch (index)
    {
    case 0:
        return new M27350Panel;
    case 1:
        return new Proto1Test::Proto1TestPanel;
    case 2:
        return new Tinsa::MainProduct::TinsaPanel;
    case 3:
        return new Diag::DiagPanel;
    default:
        return nullptr;
    }
}

// Unlisted members keep the type already set, so an unknown ID never overwrites a stored choice.
int Product::KeyboardTypeForMember(unsigned memberId, int current)
{
    switch (memberId)
    {
    case 5:
        return 2; // "LS/RC 61"
    case 14:
        return 3; // "LS/RC 73/88"
    default:
        return current;
    }
}

// The member ID path is set first because the keyboard type is worked out from the member ID
// further down. Without an engine or data root the folder step is skipped, but voice models and
// effects are still registered.
void Product::Initialize()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine != nullptr && !engine->GetDataRoot().empty())
    {
        mDataFolder = engine->GetDataRoot() + "/" + kDataFolderName;
        // A folder that already exists is not an error here, so this can run at every start.
        std::filesystem::create_directories(mDataFolder);
        SetMemberIdFilePath(mDataFolder + "/MemberID");
    }

    SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    if (preferences != nullptr)
    {
        auto set = [](Object& parameter, int value)
        { parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false); };
        set(preferences->GetMidiClockSource(), 3);
        set(preferences->GetConvertPosition(), 0);
        IntParameter& keyboardType = preferences->GetDebugSettings().GetKeyboardType();
        // Kept in a member as well, since FactoryResetEnded writes it back after the preferences
        // have been reset.
        mSavedKeyboardType = KeyboardTypeForMember(GetMemberId(), keyboardType.GetInt());
        set(keyboardType, mSavedKeyboardType);
        set(preferences->GetDebugSettings().GetKeyContactIntervalBias(), 3);
        preferences->SetUseExtraDynamicsTable(true);
    }

    RegisterVoiceModelsAndEffects();

    // This keybed's velocity: its own correction and the single white-key and
    // black-key tables rather than the zone tables.
    if (TavuHbxDriver* driver = TavuHbxDriver::GetInstance())
    {
        driver->GetKeyboardSpecificIntervalConverter().SetKeyboardType(1);
        driver->GetIntervalConverter().SetTableMode(1);
    }
}

void Product::UpdateProductParameters()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (auto* root = engine != nullptr ? dynamic_cast<RootObject*>(engine->GetRootObject()) : nullptr)
        root->UpdateAllSections();
}

// Must agree with LoadPerformances, which preloads nothing in diagnostic mode. The scene count is
// widened before the multiplication so that the product is formed in 64 bits.
uint64_t Product::GetPreloadPerformancesSizeBytes() const
{
    if (BootMode::IsDiagnosticMode())
        return 0;
    return static_cast<uint64_t>(SceneSection::kNumScenes) * kPreloadBytesPerScene;
}

namespace
{
// Gives null without an engine, without a root, or when the root is of another type, so a single
// null check covers all three.
RootObject* EngineRootObject()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    return engine != nullptr ? dynamic_cast<RootObject*>(engine->GetRootObject()) : nullptr;
}
} // namespace

// Loads each scene's performance once, ahead of its first use. Scenes without an item or with row
// 0 hold no performance and are skipped.
void Product::LoadPerformances(ProgressItem* /*progress*/)
{
    RootObject* root = EngineRootObject();
    PerformancePool* pool = PerformancePool::GetInstance();
    if (BootMode::IsDiagnosticMode() || root == nullptr || pool == nullptr)
        return;
    ScopedElapsedTimer timer("Preload Scenes");
    auto& scenes = root->GetSceneControl().GetScenes();
    for (int i = 0; i < SceneSection::kNumScenes; ++i)
    {
        const SoundListBase::Item* item = scenes.GetItem(i);
        const long long row = item != nullptr ? item->GetRowId() : 0;
        if (row == 0)
            continue;
        // The pool keeps the loaded performance as a suggestion once released.
        if (PoolObject* object = pool->GetPoolObject(row, PoolLoader::LoadPriority3, nullptr))
        {
            // PerformanceActivated ignores performances whose row is 0, so the row has to be
            // recorded on the loaded object.
            if (auto* performance = dynamic_cast<Performance*>(object))
                performance->SetDatabaseRowId(row);
            // Gives back the reference obtained from the pool; without this each preloaded scene
            // would stay referenced for good.
            object->ReleaseReference(false);
        }
    }
}

// Tries the stored start-up UUID first and falls back to the first scene when that selects
// nothing. If the first scene is empty too, the selection stays as it is.
void Product::DoRecallStartupPerformance()
{
    RootObject* root = EngineRootObject();
    QDMServer* server = QDMServer::GetInstanceWithoutCreating();
    if (root == nullptr || server == nullptr)
        return;
    DatabaseIdParameter& select = server->GetCurrentPerformance().GetSelect();
    Poco::UUID uuid;
    // Copies 16 raw bytes, so the root's UUID data must be at least that long.
    uuid.copyFrom(reinterpret_cast<const char*>(root->GetStartupPerformanceUuid().data()));
    // A UUID that names no record selects nothing.
    select.SetValueFromStorage(ParameterValue(uuid), false);
    if (select.GetValue().GetInt64() != 0)
        return;
    const SoundListBase::Item* first = root->GetSceneControl().GetScenes().GetItem(0);
    if (first != nullptr && first->GetRowId() != 0)
        select.SetValue(ParameterValue(static_cast<long long>(first->GetRowId())), Object::ChangeTypeInternal,
                        false);
}

void Product::Uninitialize()
{
    if (RootObject* root = EngineRootObject())
        root->GetDemoSong().StopDemoSongProcess();
}

// Sends the keyboard's controller values again for the newly active performance. Performances
// without a database row are passed over, and so is a running demo song, whose own controller data
// would otherwise be overridden by the panel's positions.
void Product::PerformanceActivated(Performance* performance)
{
    RootObject* root = EngineRootObject();
    if (root == nullptr || performance == nullptr || performance->GetDatabaseRowId() == 0)
        return;
    Object* playing = root->GetMutableChildObjectByPath("Demo Song|Playing");
    if (playing != nullptr && playing->GetValue().ToInt32() == 1)
        return;
    if (auto* keyboard = dynamic_cast<Keyboard*>(root->GetMutableChildObjectByPath("Keyboard")))
        keyboard->ResendControllerValues();
}

// Walks upwards so that every position below i is already settled. A track of the wrong type is
// not replaced but pushed back by the insertion: with an auxiliary track at 2, new instrument
// tracks go in at 2 and then 3, and it ends up at 4. Tracks that already fit are only renamed. The
// names array must reach index last.
void Product::AddMissingTracks(Performance* performance, int first, int last, int type,
                               const char* const* names)
{
    TrackList& tracks = performance->GetTracks();
    for (int i = first; i <= last; ++i)
    {
        DynamicTrack* track = tracks.GetChild(i);
        if (track == nullptr || track->GetTypeParameter().GetInt() != type)
        {
            // An insertion point past the end is pulled back to the end, so a short list grows by
            // appending.
            const int at = std::min(i, tracks.GetNumChildObjects());
            // A full list takes no new track.
            if (tracks.CreateChildObjectsAt(at, 1, Object::ChangeTypeInternal) != 1)
                continue;
            track = tracks.GetChild(at);
            if (track == nullptr)
                continue;
            track->GetTypeParameter().SetValue(ParameterValue(type), Object::ChangeTypeInternal, true);
        }
        track->GetNameParameter().SetValue(ParameterValue(std::string(names[i])), Object::ChangeTypeInternal,
                                           false);
    }
}

namespace
{
// Folds a missing slot, an empty slot and a track that cannot be enabled into one null result.
Track* EnabledTrack(Performance& performance, int index)
{
    DynamicTrack* slot = performance.GetTracks().GetChild(index);
    Track* track = slot != nullptr ? slot->GetTrack() : nullptr;
    return track != nullptr && track->CanEnable() ? track : nullptr;
}

// Entry `index` of an auxiliary track's modulators: a number generator of
// that name.
void MakeNumberGenerator(CommonModulatorList& modulators, int index, const char* name)
{
    // Works as AddMissingTracks does: a modulator of another type moves back one place, and one
    // that fits only gets its name set.
    DynamicModulator* modulator = modulators.GetModulator(index);
    if (modulator == nullptr || modulator->GetTypeParameter().GetInt() != ModulatorTypeNumberGenerator)
    {
        const int at = std::min(index, modulators.GetNumChildObjects());
        if (modulators.CreateChildObjectsAt(at, 1, Object::ChangeTypeInternal) != 1)
            return;
        modulator = modulators.GetModulator(at);
        if (modulator == nullptr)
            return;
        modulator->GetTypeParameter().SetValue(ParameterValue(static_cast<int>(ModulatorTypeNumberGenerator)),
                                               Object::ChangeTypeInternal, true);
    }
    modulator->GetNameParameter().SetValue(ParameterValue(std::string(name)), Object::ChangeTypeInternal,
                                           false);
}

void ResetToMainOut(Track& track)
{
    track.GetOutput().ResetToUnity();
    track.GetOutput().GetBus().SetValueToMainOut();
}
} // namespace

// Repairs structure before routing, as the routing below addresses tracks by position. A
// performance that already has the layout keeps its tracks, but names, buses and the effect's
// first two sends are set again.
void Product::AdjustPerformanceSettings(Performance* performance)
{
    if (performance == nullptr)
        return;
    // Instrument tracks come first: inserting one shifts everything behind it, which would move
    // auxiliary tracks already placed at 4 to 7.
    AddMissingTracks(performance, 0, 3, TrackTypeInstrument, TrackRoleNames);
    AddMissingTracks(performance, 4, 7, TrackTypeAux, TrackRoleNames);

    for (int i = 4; i <= 7; ++i)
    {
        DynamicTrack* slot = performance->GetTracks().GetChild(i);
        if (auto* aux = slot != nullptr ? dynamic_cast<AuxTrack*>(slot->GetTrack()) : nullptr)
        {
            // Entry 0 goes before entry 1 for the same reason, as an insertion at 0 would push a
            // finished entry 1 along.
            MakeNumberGenerator(aux->GetTrackModulators(), 0, "Depth");
            MakeNumberGenerator(aux->GetTrackModulators(), 1, "Control");
        }
    }

    for (int i = 0; i <= 3; ++i)
    {
        Track* track = EnabledTrack(*performance, i);
        if (track == nullptr)
            break;
        track->GetOutput().GetBus().SetValueToAux(0);
    }

    if (Track* effect = EnabledTrack(*performance, 4))
    {
        effect->GetOutput().GetBus().SetValueToMainOut();
        Track::SendList& sends = effect->GetSends();
        // Tops the sends up to two and removes none: an empty list gains two, while three give -1
        // and nothing is added.
        const int missing = 2 - sends.GetNumChildObjects();
        if (missing > 0)
            sends.CreateChildObjectsAt(-1, missing, Object::ChangeTypeInternal);
        for (int i = 0; i < 2; ++i)
            if (Track::OutputPath* send = sends.GetChild(i))
            {
                send->ResetToUnity();
                send->GetBus().SetValueToAux(i);
            }
    }

    if (Track* delay = EnabledTrack(*performance, 5))
    {
        ResetToMainOut(*delay);
        if (Track* reverb = EnabledTrack(*performance, 6))
            ResetToMainOut(*reverb);
    }
}

// Restores the standard names of the first two assignables in each instrument track's program,
// working on the stored message rather than on a live performance.
void Product::CleanUpPerformanceInSoundListBundle(TavuProtocolMessage::Performance& performance)
{
    static const char* const kAssignableNames[] = {"Assignable 1", "Assignable 2"};
    for (TavuProtocolMessage::Track& track : *performance.mutable_track())
    {
        // The track type is a protobuf oneof, so asking another kind of track for its mutable
        // instrument part would erase what it holds.
        if (track.track_type_case() != TavuProtocolMessage::Track::kInstrumentTrack)
            continue;
        auto* macros = track.mutable_instrument_track()->mutable_program()->mutable_macro_modifiers();
        // Bounded by the entries present, because mutable_assignable may only be given an existing
        // index.
        for (int i = 0; i < 2 && i < macros->assignable_size(); ++i)
            macros->mutable_assignable(i)->set_name(kAssignableNames[i]);
    }
}

// Factory reset needs both the boot mode and a switch the panel reports as held. The root is
// looked up only after that, so the panel application is chosen on the state the reset leaves
// behind.
void Product::SetInitialPanelApp()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr)
        return;
    PanelEventManager* panel = PanelEventManager::GetInstanceWithoutCreating();
    if (BootMode::GetBootModeName() == "factory-reset" && panel != nullptr)
    {
        // The panel answers the request with the switch's state; only a
        // switch reported pressed wipes the user's sounds, and a panel that
        // never answers does not hold the start up.
        panel->RequestSwitchStatus(kFactoryResetSwitch);
        // A negative ID means that no answer has arrived yet. The loop polls until one does or the
        // time limit is reached.
        for (int waited = 0; panel->GetFirstSwitchId() < 0 && waited < kFactoryResetWaitMs;
             waited += kFactoryResetPollMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kFactoryResetPollMs));
        // Both tests are needed: the answer must be about this switch, and it must say pressed. A
        // timeout leaves the ID negative and fails the first test.
        if (panel->GetFirstSwitchId() == kFactoryResetSwitch &&
            panel->GetReportedSwitchStates().IsPressed(kFactoryResetSwitch))
        {
            engine->FactoryReset();
            std::this_thread::sleep_for(std::chrono::milliseconds(kFactoryResetSettleMs));
        }
    }
    if (auto* root = dynamic_cast<RootObject*>(engine->GetRootObject()))
        root->SetInitialPanelApp();
}

namespace
{
// Takes the root as a parameter, so saving and restoring the lever calibration work with any
// object tree that has a keyboard at this path.
Keyboard* RootKeyboard(ServerObject* root)
{
    return root != nullptr ? dynamic_cast<Keyboard*>(root->GetMutableChildObjectByPath("Keyboard")) : nullptr;
}
} // namespace

// Serialises the calibration into a member so that it does not depend on the objects being reset.
// Without a keyboard an earlier saved copy is kept.
void Product::SaveBendLeverCalibration(ServerObject* root)
{
    if (Keyboard* keyboard = RootKeyboard(root))
    {
        Keyboard::BendLever::Message calibration;
        keyboard->GetBendLever().Store(calibration);
        mBendLeverCalibration = calibration.SerializeAsString();
    }
}

// Empty means nothing was saved; protobuf can parse an empty string as a message full of defaults,
// and recalling that would overwrite the lever's present calibration. Data that does not parse is
// ignored too.
void Product::RestoreBendLeverCalibration(ServerObject* root)
{
    Keyboard* keyboard = RootKeyboard(root);
    Keyboard::BendLever::Message calibration;
    if (keyboard != nullptr && !mBendLeverCalibration.empty() &&
        calibration.ParseFromString(mBendLeverCalibration))
        keyboard->GetBendLever().Recall(calibration);
}

// Copies what belongs to the hardware rather than to the user: bend lever and touch-sensor
// calibration and the keyboard type. It must run before the reset, and FactoryResetEnded reads the
// same three members back.
void Product::FactoryResetAboutToStart()
{
    SaveBendLeverCalibration(EngineRootObject());
    if (RootObject* root = EngineRootObject())
    {
        TavuProtocolMessage::M27350::SensorCalibrationData touch;
        root->GetMatrixControl().StoreSensorCalibrationData(touch);
        mTouchCalibration = touch.SerializeAsString();
    }
    Engine* engine = Engine::GetInstanceWithoutCreating();
    SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    if (preferences != nullptr)
        mSavedKeyboardType = preferences->GetDebugSettings().GetKeyboardType().GetInt();
}

// Looks up root and preferences again instead of relying on pointers from before the reset.
void Product::FactoryResetEnded()
{
    RestoreBendLeverCalibration(EngineRootObject());
    TavuProtocolMessage::M27350::SensorCalibrationData touch;
    if (RootObject* root = EngineRootObject(); root != nullptr && touch.ParseFromString(mTouchCalibration))
        root->GetMatrixControl().RecallSensorCalibrationData(touch);
    Engine* engine = Engine::GetInstanceWithoutCreating();
    SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    if (preferences != nullptr)
        preferences->GetDebugSettings().GetKeyboardType().SetValue(ParameterValue(mSavedKeyboardType),
                                                                   Object::ChangeTypeInternal, false);
}

ServerObject* Product::CreateRootObject()
{
    return new RootObject(this);
}

// Gives null while the engine has no root object of this product, because the router binds to the
// root's sections in its constructor.
ServerObject* Product::CreateMidiRouter()
{
    RootObject* root = EngineRootObject();
    return root != nullptr ? new MidiRouter(root) : nullptr;
}

ServerObject* Product::CreateMainOutput()
{
    // The valve drive's file lives in the product's data folder.
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr || engine->GetDataRoot().empty())
        return new MainOutput;
    // The same path that Initialize creates, built here from the data root rather than read from
    // the member, so it does not depend on Initialize having run.
    return new MainOutput(engine->GetDataRoot() + "/" + kDataFolderName);
}

// Writes 13 bytes, which the caller's buffer must hold, without the F0 and F7 that frame a system
// exclusive message. False is returned only for a null buffer.
bool Product::GetDeviceInquiryResponse(uint8_t* payload) const
{
    if (payload == nullptr)
        return false;
    Engine* engine = Engine::GetInstanceWithoutCreating();
    const SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    const int channel = preferences != nullptr ? preferences->GetGlobalChannelIndex() : 0;
    // Only 14 bits are available for the member, so larger IDs are capped. The value is sent low
    // part first: 200 becomes 72 and 1, as 1 * 128 + 72 = 200.
    const unsigned member = std::min(GetMemberId(), 16383u);
    const uint8_t reply[13] = {0x7E,
                               static_cast<uint8_t>(channel & 0xFF),
                               6,
                               2,
                               kManufacturerId,
                               kFamily & 0x7F,
                               kFamily >> 7,
                               static_cast<uint8_t>(member & 0x7F),
                               static_cast<uint8_t>(member >> 7),
                               1,
                               0,
                               1,
                               0};
    std::copy(reply, reply + 13, payload);
    return true;
}

// One store for the whole process, built on first use. Saving and restoring have to meet in the
// same object, which is why both callbacks go through here.
ProgramCarryOver& Product::GetProgramCarryOver()
{
    static ProgramCarryOver carryOver;
    return carryOver;
}

// Runs before the new program replaces the old one, while the old values can still be read. They
// are filed under the track index, and OriginalProgramLoaded must use the same index to find them.
void Product::OriginalProgramAboutToLoad(Performance* /*performance*/, int trackIndex, Program* program)
{
    if (program != nullptr)
        GetProgramCarryOver().Save(trackIndex, *program);
}

void Product::OriginalProgramLoaded(Performance* /*performance*/, int trackIndex, Program* program)
{
    if (program != nullptr)
        GetProgramCarryOver().Restore(trackIndex, *program);
}
} // namespace Quorvane::M27350
