/*
 * Binds the organ panel's parameters to whichever organ model sits in the first patch of the
 * track's program. ProgramChanged follows the patch list, UpdateFirstDynamicPatch follows its
 * first slot, and UpdateParameters looks up the model's row of paths and binds the parameters to
 * those objects. Panel changes then go out through SubHandleChildValueChanged and program changes
 * come in through SubObjectValueChanged, with mUpdating stopping a mirrored value from being
 * written back. The rotary speed is also published for readers outside the section. Listener room
 * must be reserved before a program is bound.
 */
#include "application/Products/M27350/ServerObject/Sections/M27350OrganSection.h"

#include "Bank/Program.h"
#include "Bank/Track.h"
#include "Engine/Engine.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Components/TW3Rotary/TW3Rotary.h"
#include "SubRate/Fx/EffectBase.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "Util/UniqueLockIfNotSubrate.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganObjects.h"

#include <cmath>
#include <string>

namespace Quorvane::M27350
{
// One organ model's objects, as paths below its patch. Rotary paths are
// below the patch, or, when `rotaryInPatch` is false, below the program's
// rotary speaker insert.
struct OrganBinding
{
    // Matched against the voice-model type. The fallback row has -1, the value GetModelType gives
    // without a patch or model.
    int model;
    int type; // the section's "Type" for the model; -1 leaves it alone
    const char* manualSelect;
    const char* splitOnOff;
    const char* splitPoint;
    const char* patchTranspose;
    const char* percussion;
    const char* vibratoUpper;
    const char* vibratoLower;
    bool rotaryInPatch;
    const char* const* upperDrawbars; // also the combo's drawbars with the booster off
    const char* const* lowerDrawbars;
    const char* const* boosterDrawbars; // the combo's drawbars with the booster on
};

namespace
{
// A row's `type` in kOrganBindings is an index into this table.
const char* const kOrganTypeNames[] = {"TW-3", "JEX", "COMPACT"};
const char* const kOrganDrawbarNames[] = {"Upper", "Lower", "Show Lower"};
// Parameters keep the name pointer they are registered with.
const char* const kDrawbarNames[OrganSection::kNumDrawbars] = {"Drawbar 1", "Drawbar 2", "Drawbar 3",
                                                               "Drawbar 4", "Drawbar 5", "Drawbar 6",
                                                               "Drawbar 7", "Drawbar 8", "Drawbar 9"};

// Indexes both path tables below, so their entries must keep this order.
enum RotaryTarget
{
    RotaryOnOff,
    RotarySpeedSwitch,
    RotaryHornSlow,
    RotaryHornFast,
    NumRotaryTargets,
};
const char* const kPatchRotaryPaths[NumRotaryTargets] = {"Rotary|On/Off", "Rotary|Speed Switch",
                                                         "Rotary|Horn|Slow Speed", "Rotary|Horn|Fast Speed"};
// Differs from the patch table in the first entry: an insert effect is switched by its own
// "Enable".
const char* const kEffectRotaryPaths[NumRotaryTargets] = {"Enable", "Rotary|Speed Switch",
                                                          "Rotary|Horn|Slow Speed", "Rotary|Horn|Fast Speed"};

// Adjacent string literals are joined at compile time, so the manual's name ends up inside nine
// complete paths, in drawbar order.
#define ORGAN_TW3_DRAWBARS(manual)                                                                           \
    {                                                                                                        \
        "Oscillator|" manual "|Drawbar Sets|#0|16'", "Oscillator|" manual "|Drawbar Sets|#0|5 1/3'",         \
            "Oscillator|" manual "|Drawbar Sets|#0|8'", "Oscillator|" manual "|Drawbar Sets|#0|4'",          \
            "Oscillator|" manual "|Drawbar Sets|#0|2 2/3'", "Oscillator|" manual "|Drawbar Sets|#0|2'",      \
            "Oscillator|" manual "|Drawbar Sets|#0|1 3/5'", "Oscillator|" manual "|Drawbar Sets|#0|1 1/3'",  \
            "Oscillator|" manual "|Drawbar Sets|#0|1'"                                                       \
    }
const char* const kTW3Upper[OrganSection::kNumDrawbars] = ORGAN_TW3_DRAWBARS("Upper Drawbars");
const char* const kTW3Lower[OrganSection::kNumDrawbars] = ORGAN_TW3_DRAWBARS("Lower Drawbars");
#undef ORGAN_TW3_DRAWBARS

#define ORGAN_JEX(manual, name) "Drawbars|" manual "|Drawbar Sets|#0|" name
// A null entry is a drawbar without a counterpart in this model. RecallDrawbarValue disables it
// and sets it to 0.
const char* const kJexUpper[OrganSection::kNumDrawbars] = {
    ORGAN_JEX("Upper", "16'"),   ORGAN_JEX("Upper", "8'"),   ORGAN_JEX("Upper", "4'"),
    ORGAN_JEX("Upper", "II"),    ORGAN_JEX("Upper", "III"),  nullptr,
    ORGAN_JEX("Upper", "Flute"), ORGAN_JEX("Upper", "Reed"), nullptr};
const char* const kJexLower[OrganSection::kNumDrawbars] = {
    ORGAN_JEX("Lower", "16'"), ORGAN_JEX("Lower", "8'"),    ORGAN_JEX("Lower", "4'"),   nullptr, nullptr,
    ORGAN_JEX("Lower", "IV"),  ORGAN_JEX("Lower", "Flute"), ORGAN_JEX("Lower", "Reed"), nullptr};
#undef ORGAN_JEX

#define ORGAN_ZR1 "Tone Mixer|Tone Stop Sets|#0|"
const char* const kComboStops[OrganSection::kNumDrawbars] = {
    ORGAN_ZR1 "Tone Stops|Bass 16", ORGAN_ZR1 "Tone Stops|Strings 16", ORGAN_ZR1 "Tone Stops|Flute 8",
    ORGAN_ZR1 "Tone Stops|Oboe 8",  ORGAN_ZR1 "Tone Stops|Trumpet 8",  ORGAN_ZR1 "Tone Stops|Strings 8",
    ORGAN_ZR1 "Tone Stops|Flute 4", ORGAN_ZR1 "Tone Stops|Piccolo 4",  ORGAN_ZR1 "Tone Stops|Strings 4"};
// With the booster on, the first three drawbars set its stops and the ninth its amount. The five
// between have no target.
const char* const kComboBooster[OrganSection::kNumDrawbars] = {ORGAN_ZR1 "Multi-tone-Booster|16",
                                                               ORGAN_ZR1 "Multi-tone-Booster|8",
                                                               ORGAN_ZR1 "Multi-tone-Booster|4",
                                                               nullptr,
                                                               nullptr,
                                                               nullptr,
                                                               nullptr,
                                                               nullptr,
                                                               "Tone Mixer|Multi-tone-Booster Amount"};
const char* const kNoDrawbars[OrganSection::kNumDrawbars] = {};

// A null path leaves the matching parameter without a target, and so disabled. The combo model has
// no manuals or split, and its "Percussion" is the booster's enable switch, which also decides
// which drawbar set is shown.
const OrganBinding kOrganBindings[] = {
    {OrganModelTW3, 0, "Manual|Manual Select", "Manual|Split On/Off", "Manual|Split Point", "Transpose",
     "Percussion|On/Off", "Vibrato/Chorus|Upper On/Off", "Vibrato/Chorus|Lower On/Off", true, kTW3Upper,
     kTW3Lower, nullptr},
    {OrganModelJexBelvontaine, 1, "Manual|Manual Select", "Manual|Split On/Off", "Manual|Split Point",
     "Transpose", nullptr, "Vibrato|On/Off", "Vibrato|On/Off", false, kJexUpper, kJexLower, nullptr},
    {OrganModelComboCompact, 2, nullptr, nullptr, nullptr, nullptr, ORGAN_ZR1 "Multi-tone-Booster|Enable",
     "Vibrato|On/Off", "Vibrato|On/Off", false, kComboStops, kComboStops, kComboBooster},
};
#undef ORGAN_ZR1
// Any other first patch: only the rotary speaker insert.
const OrganBinding kOtherBinding = {-1,      -1,      nullptr, nullptr,     nullptr,     nullptr, nullptr,
                                    nullptr, nullptr, false,   kNoDrawbars, kNoDrawbars, nullptr};

// Sets a panel parameter as an internal change, in contrast to WriteToTarget, which sets the
// program's objects as user changes.
void OrganSetInternal(IntParameter& parameter, int32_t value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The section's binding, and its own entry nulled while a notification runs
// elsewhere and not yet compacted when it binds again.
constexpr std::size_t kBindingRoom = 2;

void ReserveRoom(Object* target)
{
    if (target != nullptr)
        target->ReserveListenerRoom(kBindingRoom);
}

void ReserveRoomAt(Object* root, const char* path)
{
    if (root != nullptr && path != nullptr)
        ReserveRoom(FindChildByPath(root, path));
}

// Accepts a null table, as in the rows without booster drawbars, and skips null entries within
// one.
void ReserveRoomAt(Object* root, const char* const* paths, int count)
{
    for (int i = 0; paths != nullptr && i < count; ++i)
        ReserveRoomAt(root, paths[i]);
}

// A return asked for and not yet run on the background thread.
std::atomic<bool> gDisplayReturnPending{false};
} // namespace

const FixedStringListParameterDescriptor& OrganSection::GetTypeDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor("M27350 Organ Type", kOrganTypeNames, 3);
    return descriptor;
}

const ParameterDescriptor& OrganSection::GetDrawbarDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor("M27350 Organ Drawbar", kOrganDrawbarNames, 3);
    return descriptor;
}

const ParameterDescriptor& OrganSection::GetRotaryElementSpeedDescriptor()
{
    static const LinearLfoFrequencyParameterDescriptor descriptor("M27350 TW-3 Rotary Element Speed", 0.0f,
                                                                  10.0f, false);
    return descriptor;
}

// The drawbars start disabled and are enabled one by one as a target is found for them.
OrganSection::OrganSection() : InstrumentSection(static_cast<TrackRole>(kRole), &GetTypeDescriptor())
{
    InstrumentTrack::GetProgramBindingPreparers().Add(this);
    mProgramRoom.Start();
    const ParameterDescriptor* boolean = &*BoolParameterDescriptor::NonModulatableInstance;
    RegisterParameter(mOrganSplit, "Organ Split", boolean, ParameterValue(0), Enabled);
    RegisterParameter(mOrganSplitPoint, "Organ Split Point",
                      &*MidiKeyParameterDescriptor::StandardRangeInstance, ParameterValue(60), Enabled);
    RegisterParameter(mUpperLower, "UpperLower", &GetDrawbarDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mPercussion, "Percussion", boolean, ParameterValue(0), Enabled);
    RegisterParameter(mVibratoChorus, "Vibrato/Chorus", boolean, ParameterValue(0), Enabled);
    RegisterParameter(mRotaryEnable, "Rotary Enable", boolean, ParameterValue(0), Enabled);
    RegisterParameter(mRotarySpeed, "Rotary Speed", &TW3Rotary::GetSpeedDescriptor(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mRotarySlow, "Rotary Slow", &GetRotaryElementSpeedDescriptor(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mRotaryFast, "Rotary Fast", &GetRotaryElementSpeedDescriptor(), ParameterValue(0),
                      Enabled);
    for (int i = 0; i < kNumDrawbars; ++i)
        RegisterParameter(mDrawbars[i], kDrawbarNames[i],
                          &*PercentParameterDescriptor::UnsignedNonModulatableInstance, ParameterValue(0),
                          Disabled);
    // Must follow the registrations, because binding sets values and enabled states on these
    // parameters.
    ProgramChanged(GetProgram().get());
}

// First detaches what can call in from outside, then the timers, then the listeners. The bound
// objects hold a pointer to this section, so it has to leave each of them before it is gone.
OrganSection::~OrganSection()
{
    InstrumentTrack::GetProgramBindingPreparers().RemoveAndWait(this);
    mProgramRoom.Stop();
    // No timer callback may reach this class's overrides as it goes.
    StopInstrumentTimers();
    StopSectionTimers();
    StopListeningToBindings();
    Unbind(mOctaveShift);
    Unbind(mEnableKeyboard);
    Unbind(mProgramTranspose);
    if (mFirstPatchSlot != nullptr)
        mFirstPatchSlot->RemoveListener(this);
    if (mPatchList != nullptr)
        mPatchList->RemoveListener(this);
    mFirstPatchSlot = nullptr;
    mPatchList = nullptr;
}

// Returns its argument so that lookup, listening and storing fit in one expression. A null target
// passes straight through. Each successful Bind needs one Unbind on the same object.
Object* OrganSection::Bind(Object* target)
{
    if (target != nullptr)
        target->AddListener(this);
    return target;
}

// Takes the pointer by reference and clears it, so a second call does nothing.
void OrganSection::Unbind(Object*& target)
{
    if (target != nullptr)
        target->RemoveListener(this);
    target = nullptr;
}

// The result is never null: an unknown model gets the fallback row, which has only rotary paths to
// offer.
const OrganBinding* OrganSection::BindingFor(int model)
{
    for (const OrganBinding& binding : kOrganBindings)
        if (binding.model == model)
            return &binding;
    return &kOtherBinding;
}

const OrganBinding* OrganSection::GetBinding() const
{
    return BindingFor(GetModelType());
}

void OrganSection::PrepareProgramBindings(InstrumentTrack& track, Program& program)
{
    if (static_cast<Track*>(&track) == GetCurrentTrack())
        ReserveTrackBindingRoom(track, program);
}

// The shared pointer keeps the program alive while room is being reserved on it.
void OrganSection::PreparePerformanceBindings(Performance& performance)
{
    auto* track = dynamic_cast<InstrumentTrack*>(TrackAt(performance, GetTrackIndex()));
    const std::shared_ptr<Program> program = track != nullptr ? track->GetProgram() : nullptr;
    if (program != nullptr)
        ReserveTrackBindingRoom(*track, *program);
}

// The octave shift and keyboard switches belong to the track and not to the program, so
// ReserveBindingRoom cannot reach them.
void OrganSection::ReserveTrackBindingRoom(InstrumentTrack& track, Program& program)
{
    ReserveBindingRoom(program);
    // Bound again to the same track's switches, their entries of this
    // section maybe still nulled by then.
    ReserveRoom(&track.GetOctaveShift());
    ReserveRoom(&track.GetEnableKeyboard());
}

// Must reserve on the objects that ProgramChanged, UpdateFirstDynamicPatch and UpdateParameters
// will listen to. A new binding there needs its counterpart here, since rebinding may run on the
// sub-rate thread, where there should be no allocation.
void OrganSection::ReserveBindingRoom(Program& program)
{
    ReserveRoom(&program.GetPatches());
    ReserveRoom(&program.GetTranspose());
    auto* slot = program.GetPatches().GetNumChildObjects() > 0
                     ? dynamic_cast<DynamicProgramPatch*>(program.GetPatches().GetMutableChildObject(0))
                     : nullptr;
    ReserveRoom(slot);
    ProgramPatchBase* patch = slot != nullptr ? slot->GetPatch() : nullptr;
    // Without a patch there is nothing below the slot to bind. The list, the transpose and the
    // slot have their room by now.
    if (patch == nullptr)
        return;
    const VoiceModelBase* model = patch->GetVoiceModel();
    const OrganBinding& binding =
        *BindingFor(model != nullptr ? static_cast<int>(model->GetVoiceModelType()) : -1);
    for (const char* path :
         {binding.manualSelect, binding.splitOnOff, binding.splitPoint, binding.patchTranspose,
          binding.percussion, binding.vibratoUpper, binding.vibratoLower})
        ReserveRoomAt(patch, path);
    if (binding.rotaryInPatch)
        ReserveRoomAt(patch, kPatchRotaryPaths, NumRotaryTargets);
    else
        ReserveRoomAt(FindRotarySpeakerEffect(program), kEffectRotaryPaths, NumRotaryTargets);
    // Reserves for both manuals and for the booster, because a later switch between them rebinds
    // the drawbars without another call to this method.
    for (const char* const* drawbars :
         {binding.upperDrawbars, binding.lowerDrawbars, binding.boosterDrawbars})
        ReserveRoomAt(patch, drawbars, kNumDrawbars);
}

void OrganSection::SetDisplayToPreset()
{
    PanelEventManager* manager = PanelEventManager::GetInstance();
    if (EventHandlerBase* handler =
            manager != nullptr ? manager->GetEventHandler("", PanelEventManager::kCallbackQueued) : nullptr)
        handler->SetLEDSetCurrentState(7, "Preset");
}

// Changes the display directly unless called on the sub-rate thread with an engine present. In
// that case the change is handed to the background queue.
void OrganSection::ReturnDisplayToPreset()
{
    Engine* engine = Engine::GetInstanceWithoutCreating();
    if (engine == nullptr || !UniqueLockIfNotSubrateSupport::IsSubrateThread())
    {
        SetDisplayToPreset();
        return;
    }
    // exchange returns the previous value, so true means a return is already queued and will serve
    // this request too.
    if (gDisplayReturnPending.exchange(true))
        return;
    // Cleared before the change is made: a return asked for meanwhile comes
    // after it.
    const bool queued = engine->GetBackgroundTaskQueue().Push(
        []
        {
            // The task captures nothing, so it does not matter whether the section that asked
            // still exists.
            gDisplayReturnPending.store(false);
            SetDisplayToPreset();
        },
        false);
    // If the flag stayed set after a failed push, no later request from the sub-rate thread would
    // be queued.
    if (!queued)
        gDisplayReturnPending.store(false);
}

int OrganSection::GetModelType() const
{
    const ProgramPatchBase* patch = mFirstPatchSlot != nullptr ? mFirstPatchSlot->GetPatch() : nullptr;
    const VoiceModelBase* model = patch != nullptr ? patch->GetVoiceModel() : nullptr;
    return model != nullptr ? static_cast<int>(model->GetVoiceModelType()) : -1;
}

// "Show Lower" counts as lower here: it shows the lower manual's drawbars and vibrato, although
// UpdateFromUpperLowerChange selects the upper manual for it.
bool OrganSection::IsLower() const
{
    return mUpperLower.GetInt() != UpperLowerUpper;
}

// Reports kNoRotarySpeed when there is no speed switch or the section is inactive, so a reader can
// tell "nothing to control" from a speed of 0. The value is stored before the callback runs.
void OrganSection::PublishRotarySpeed()
{
    int speed = kNoRotarySpeed;
    if (mRotarySpeedTarget != nullptr && IsActive())
        speed = IntegerValueOrZero(mRotarySpeedTarget);
    mPublished.store(speed, std::memory_order_release);
    if (mPublisher)
        mPublisher(speed);
}

// Replaces the outer bindings: the patch list, the program's transpose and the track's switches.
// The bindings inside the patch follow in UpdateFirstDynamicPatch. With a null program the list
// stays null, which in turn clears the slot and drops the inner bindings.
void OrganSection::ProgramChanged(Program* program)
{
    ReturnDisplayToPreset();
    InstrumentSection::ProgramChanged(program);
    {
        FlagScope updating(mUpdating);
        if (mPatchList != nullptr)
            mPatchList->RemoveListener(this);
        // The old objects are left before the new ones are bound, otherwise the old track and
        // program would go on notifying this section.
        Unbind(mOctaveShift);
        Unbind(mEnableKeyboard);
        Unbind(mProgramTranspose);
        mPatchList = nullptr;
        if (program != nullptr)
        {
            mPatchList = &program->GetPatches();
            mPatchList->AddListener(this);
            mProgramTranspose = Bind(&program->GetTranspose());
            // For another track type both switches stay null, and GetTransposition counts the
            // octave shift as 0.
            Track* track = GetTrackType() == 1 ? GetCurrentTrack() : nullptr;
            mOctaveShift = track != nullptr ? Bind(track->GetMutableChildObject("Octave Shift")) : nullptr;
            mEnableKeyboard = track != nullptr ? Bind(&track->GetEnableKeyboard()) : nullptr;
        }
    }
    UpdateFirstDynamicPatch();
}

// Called when the list itself or its entry 0 may have changed. An empty list leaves the slot null.
void OrganSection::UpdateFirstDynamicPatch()
{
    FlagScope updating(mUpdating);
    if (mFirstPatchSlot != nullptr)
        mFirstPatchSlot->RemoveListener(this);
    mFirstPatchSlot = nullptr;
    if (mPatchList != nullptr && mPatchList->GetNumChildObjects() > 0)
        mFirstPatchSlot = dynamic_cast<DynamicProgramPatch*>(mPatchList->GetMutableChildObject(0));
    // Listening to the slot as well as the list lets ChildChanged notice a new patch placed in the
    // same slot.
    if (mFirstPatchSlot != nullptr)
        mFirstPatchSlot->AddListener(this);
    UpdateParameters();
}

void OrganSection::StopListeningToDrawbars()
{
    for (Object*& target : mDrawbarTargets)
        Unbind(target);
}

// Covers what lies in the patch or the rotary insert. The track's switches and the program's
// transpose stay bound, since they do not change with the patch.
void OrganSection::StopListeningToBindings()
{
    StopListeningToDrawbars();
    for (Object** target :
         {&mManualSelect, &mRotaryOnOff, &mRotarySpeedTarget, &mRotarySlowTarget, &mRotaryFastTarget,
          &mSplitOnOff, &mSplitPoint, &mPercussionTarget, &mVibratoTarget, &mPatchTranspose})
        Unbind(*target);
}

// Rebuilds the bindings for the current patch and copies their values to the panel. Without a
// patch the old bindings are dropped and the rotary speed is published as absent, while the other
// parameters keep their last values.
void OrganSection::UpdateParameters()
{
    // This scope stays open across calls that open their own on the same flag, so the end of an
    // inner scope must not clear it.
    FlagScope updating(mUpdating);
    StopListeningToBindings();
    ProgramPatchBase* patch = mFirstPatchSlot != nullptr ? mFirstPatchSlot->GetPatch() : nullptr;
    if (patch == nullptr)
    {
        PublishRotarySpeed();
        return;
    }
    const OrganBinding& binding = *GetBinding();
    if (binding.type >= 0)
    {
        // Keeps the type change from reaching the base class handler in
        // SubHandleChildValueChanged, because it follows the program and is not a choice made on
        // the panel.
        FlagScope settingType(mSettingType);
        GetCategory().SetValue(ParameterValue(binding.type), ChangeTypeInternal, false);
    }
    mManualSelect = Bind(FindChildByPath(patch, binding.manualSelect));
    if (binding.manualSelect != nullptr)
    {
        mUpperLower.SetEnabled(true);
        // In the manual select object 1 stands for the upper manual, the opposite sense to the
        // panel's list, which starts with "Upper".
        OrganSetInternal(mUpperLower,
                         IntegerValueOrZero(mManualSelect) == 1 ? UpperLowerUpper : UpperLowerLower);
    }
    else
    {
        mUpperLower.SetEnabled(false);
        OrganSetInternal(mUpperLower, UpperLowerUpper);
    }

    // The rotary sits either in the patch or in an insert effect of the program. A null root makes
    // the four lookups below return null.
    Object* rotaryRoot = patch;
    const char* const* rotaryPaths = kPatchRotaryPaths;
    if (!binding.rotaryInPatch)
    {
        const std::shared_ptr<Program> program = GetProgram();
        rotaryRoot = program != nullptr ? FindRotarySpeakerEffect(*program) : nullptr;
        rotaryPaths = kEffectRotaryPaths;
    }
    mRotaryOnOff = Bind(FindChildByPath(rotaryRoot, rotaryPaths[RotaryOnOff]));
    mRotarySpeedTarget = Bind(FindChildByPath(rotaryRoot, rotaryPaths[RotarySpeedSwitch]));
    mRotarySlowTarget = Bind(FindChildByPath(rotaryRoot, rotaryPaths[RotaryHornSlow]));
    mRotaryFastTarget = Bind(FindChildByPath(rotaryRoot, rotaryPaths[RotaryHornFast]));
    if (rotaryRoot == nullptr)
        mRotaryOnOff = mRotarySpeedTarget = mRotarySlowTarget = mRotaryFastTarget = nullptr;

    // Where the model has no split, the three pointers stay null from StopListeningToBindings, and
    // the split parameters are disabled below.
    if (binding.splitOnOff != nullptr)
    {
        mSplitOnOff = Bind(FindChildByPath(patch, binding.splitOnOff));
        mSplitPoint = Bind(FindChildByPath(patch, binding.splitPoint));
        mPatchTranspose = Bind(FindChildByPath(patch, binding.patchTranspose));
    }

    // These calls come after the binding because showing the split point subtracts the patch
    // transpose, which must be bound by then.
    SetParamObjectValue(mRotaryEnable, mRotaryOnOff);
    SetParamObjectValue(mRotarySpeed, mRotarySpeedTarget);
    SetParamObjectValue(mRotarySlow, mRotarySlowTarget);
    SetParamObjectValue(mRotaryFast, mRotaryFastTarget);
    SetParamObjectValue(mOrganSplit, mSplitOnOff);
    SetParamObjectValue(mOrganSplitPoint, mSplitPoint);
    // The order matters: the combo model picks its drawbar set from the percussion target, so
    // UpdateDrawbar has to follow UpdatePercussion.
    UpdatePercussion();
    UpdateVibrato();
    UpdateDrawbar();
    // SetParamObjectValue publishes for a bound speed switch but returns early for a missing one,
    // so that case is covered here.
    PublishRotarySpeed();
}

void OrganSection::UpdatePercussion()
{
    Unbind(mPercussionTarget);
    ProgramPatchBase* patch = mFirstPatchSlot != nullptr ? mFirstPatchSlot->GetPatch() : nullptr;
    if (patch != nullptr)
        mPercussionTarget = Bind(FindChildByPath(patch, GetBinding()->percussion));
    SetParamObjectValue(mPercussion, mPercussionTarget);
}

// Apart from the TW3 model, a row gives the same vibrato path for both manuals, so the upper one
// will do.
void OrganSection::UpdateVibrato()
{
    if (GetModelType() == OrganModelTW3)
    {
        ConnectTW3VibratoChorus();
        return;
    }
    Unbind(mVibratoTarget);
    ProgramPatchBase* patch = mFirstPatchSlot != nullptr ? mFirstPatchSlot->GetPatch() : nullptr;
    if (patch != nullptr)
        mVibratoTarget = Bind(FindChildByPath(patch, GetBinding()->vibratoUpper));
    SetParamObjectValue(mVibratoChorus, mVibratoTarget);
}

// Picks the switch of the manual being shown, so it must run again whenever mUpperLower changes.
void OrganSection::ConnectTW3VibratoChorus()
{
    Unbind(mVibratoTarget);
    ProgramPatchBase* patch = mFirstPatchSlot != nullptr ? mFirstPatchSlot->GetPatch() : nullptr;
    const OrganBinding& binding = *GetBinding();
    if (patch != nullptr)
        mVibratoTarget =
            Bind(FindChildByPath(patch, IsLower() ? binding.vibratoLower : binding.vibratoUpper));
    SetParamObjectValue(mVibratoChorus, mVibratoTarget);
}

void OrganSection::UpdateDrawbar()
{
    switch (GetModelType())
    {
    case OrganModelJexBelvontaine:
        ConnectJEXBelvontaineDrawbar();
        break;
    case OrganModelComboCompact:
        ConnectComboCompactDrawbar();
        break;
    case OrganModelTW3:
        ConnectTW3Drawbar();
        break;
    default:
        break; // the drawbars stay unbound and keep their states
    }
}

// Expects a table of kNumDrawbars entries. The old targets are released first, and the nine new
// ones are in place before the first is listened to and recalled.
void OrganSection::ConnectDrawbars(const char* const* paths)
{
    StopListeningToDrawbars();
    ProgramPatchBase* patch = mFirstPatchSlot != nullptr ? mFirstPatchSlot->GetPatch() : nullptr;
    for (int i = 0; i < kNumDrawbars; ++i)
        mDrawbarTargets[i] =
            patch != nullptr && paths[i] != nullptr ? FindChildByPath(patch, paths[i]) : nullptr;
    for (int i = 0; i < kNumDrawbars; ++i)
    {
        Bind(mDrawbarTargets[i]);
        RecallDrawbarValue(i);
    }
}

void OrganSection::ConnectTW3Drawbar()
{
    ConnectDrawbars(IsLower() ? kTW3Lower : kTW3Upper);
}

void OrganSection::ConnectJEXBelvontaineDrawbar()
{
    ConnectDrawbars(IsLower() ? kJexLower : kJexUpper);
}

// Without the booster switch there is no telling which set applies, so the drawbars are left
// unbound with the values they last showed.
void OrganSection::ConnectComboCompactDrawbar()
{
    if (mPercussionTarget == nullptr)
    {
        StopListeningToDrawbars();
        return;
    }
    ConnectDrawbars(IntegerValueOrZero(mPercussionTarget) != 0 ? kComboBooster : kComboStops);
}

// Copies a target to its parameter, or disables the parameter and sets it to 0 when there is no
// target. The flag keeps the copied value from being written back to the program.
void OrganSection::SetParamObjectValue(IntParameter& parameter, Object* target)
{
    FlagScope updating(mUpdating);
    if (target == nullptr)
    {
        parameter.SetEnabled(false);
        OrganSetInternal(parameter, 0);
        return;
    }
    parameter.SetEnabled(true);
    // The panel shows the split point with the transposition taken out. With an octave shift of 1
    // and a program transpose of 2 the sum is 14, so a stored 74 shows as 60.
    // SubHandleChildValueChanged adds the same sum when it writes.
    if (target == mSplitPoint)
        OrganSetInternal(parameter, IntegerValueOrZero(target) - GetTransposition());
    else
        OrganSetInternal(parameter, IntegerValueOrZero(target));
    if (target == mRotarySpeedTarget)
        PublishRotarySpeed();
}

// In semitones, hence 12 per octave. A switch that is not bound counts as 0.
int32_t OrganSection::GetTransposition() const
{
    return 12 * IntegerValueOrZero(mOctaveShift) + IntegerValueOrZero(mProgramTranspose) +
           IntegerValueOrZero(mPatchTranspose);
}

// Leaves the drawbar alone when its position already stands for the target's value. A target may
// have fewer steps than the panel's percent scale, and the drawbar would otherwise jump to the
// exact position of the step while being moved.
void OrganSection::RecallDrawbarValue(int index)
{
    if (index < 0 || index >= kNumDrawbars)
        return;
    FlagScope updating(mUpdating);
    IntParameter& drawbar = mDrawbars[index];
    Object* target = mDrawbarTargets[index];
    if (target == nullptr)
    {
        drawbar.SetEnabled(false);
        OrganSetInternal(drawbar, 0);
        return;
    }
    const ParameterDescriptor* descriptor = target->GetParameterDescriptor();
    const ParameterDescriptor* own = drawbar.GetParameterDescriptor();
    drawbar.SetEnabled(true);
    // Without both descriptors there is no common scale, so the drawbar is enabled but keeps its
    // value.
    if (descriptor == nullptr || own == nullptr)
        return;
    const ParameterValue current = target->GetValue();
    int32_t panel = 0;
    ReadIntegerValue(&drawbar, panel);
    // Turns percent into a control position, so a drawbar at 75 asks the target's descriptor for
    // the value at 0.75.
    const ParameterValue fromPanel =
        descriptor->TransformControlPositionToValue(static_cast<float>(panel) / 100.0f);
    int32_t a = 0;
    int32_t b = 0;
    if (fromPanel.GetType() == ParameterValue::TypeInt32 || fromPanel.GetType() == ParameterValue::TypeInt64)
        a = fromPanel.ToInt32();
    ReadIntegerValue(target, b);
    if (a == b)
        return;
    // The control position is the common ground: the target's descriptor turns its value into a
    // position, and the drawbar's own descriptor turns that into the value to show.
    const float position = descriptor->TransformValueToControlPosition(current);
    const ParameterValue shown = own->TransformControlPositionToValue(position);
    OrganSetInternal(drawbar,
                     shown.GetType() == ParameterValue::TypeInt32 ? shown.GetInt32() : shown.ToInt32());
}

// Sets just the parameter. The rebinding follows through SubHandleChildValueChanged, provided
// mUpdating is not set.
void OrganSection::SetDrawbarSelect(int value)
{
    OrganSetInternal(mUpperLower, value);
}

// Carries a new manual choice into the patch and then rebinds what depends on it: the drawbars,
// and for the TW3 model the vibrato switch too.
void OrganSection::UpdateFromUpperLowerChange()
{
    if (mFirstPatchSlot == nullptr)
        return;
    StopListeningToDrawbars();
    // Tested for the exact value, unlike IsLower: "Show Lower" writes 1 to the manual select, so
    // the upper manual stays selected while the lower drawbars are shown.
    const bool lower = mUpperLower.GetInt() == UpperLowerLower;
    const int model = GetModelType();
    if (model != OrganModelTW3 && model != OrganModelJexBelvontaine)
        return;
    WriteToTarget(mManualSelect, lower ? 0 : 1);
    if (model == OrganModelTW3)
    {
        ConnectTW3VibratoChorus();
        ConnectTW3Drawbar();
    }
    else
        ConnectJEXBelvontaineDrawbar();
}

// The booster has its own set of drawbar targets, so switching it on or off moves the nine
// drawbars to other objects.
void OrganSection::UpdateFromMTBChange()
{
    if (mFirstPatchSlot == nullptr || GetModelType() != OrganModelComboCompact)
        return;
    StopListeningToDrawbars();
    ConnectComboCompactDrawbar();
}

// A null target is ignored, which lets callers pass a pointer that may not be bound.
void OrganSection::WriteToTarget(Object* target, int32_t value)
{
    if (target != nullptr)
        target->SetValue(ParameterValue(value), ChangeTypeUser, false);
}

// Passes a panel change on to the bound object. The split point, the percussion and the drawbars
// need more than a plain copy and are handled apart from the table.
void OrganSection::SubHandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (mSettingType == 0)
        InstrumentSection::SubHandleChildValueChanged(child, changeType);
    // Set while values are being copied from the program to the panel. Going on would send them
    // straight back.
    if (mUpdating != 0)
        return;
    if (child == &mUpperLower)
    {
        UpdateFromUpperLowerChange();
        return;
    }
    // Built afresh on each call because the target pointers change with every rebinding.
    const std::pair<IntParameter*, Object*> direct[] = {
        {&mRotaryEnable, mRotaryOnOff},    {&mRotarySpeed, mRotarySpeedTarget},
        {&mRotarySlow, mRotarySlowTarget}, {&mRotaryFast, mRotaryFastTarget},
        {&mOrganSplit, mSplitOnOff},       {&mVibratoChorus, mVibratoTarget}};
    for (const auto& [parameter, target] : direct)
        if (child == parameter)
        {
            WriteToTarget(target, parameter->GetInt());
            return;
        }
    if (child == &mOrganSplitPoint)
    {
        // Adds back what SetParamObjectValue took out: with a transposition of 14, a panel value
        // of 60 is stored as 74.
        if (mSplitPoint != nullptr)
            WriteToTarget(mSplitPoint, mOrganSplitPoint.GetInt() + GetTransposition());
        return;
    }
    if (child == &mPercussion)
    {
        // The write must come first, since the drawbar set is then chosen from the value held by
        // the target.
        WriteToTarget(mPercussionTarget, mPercussion.GetInt());
        UpdateFromMTBChange();
        return;
    }
    for (int i = 0; i < kNumDrawbars; ++i)
        if (child == &mDrawbars[i])
        {
            Object* target = mDrawbarTargets[i];
            const ParameterDescriptor* descriptor =
                target != nullptr ? target->GetParameterDescriptor() : nullptr;
            // Stores the value that the target's own scale has at this position, so 50 on the
            // panel becomes its value at 0.5.
            if (descriptor != nullptr)
                target->SetValue(descriptor->TransformControlPositionToValue(
                                     static_cast<float>(mDrawbars[i].GetInt()) / 100.0f),
                                 ChangeTypeUser, false);
            return;
        }
}

// Switching the section on or off changes what PublishRotarySpeed reports, even where the speed
// itself stays the same.
void OrganSection::SubHandleChildValueChangedDoAlways(Object* child, ChangeType changeType)
{
    InstrumentSection::SubHandleChildValueChangedDoAlways(child, changeType);
    // The section follows the track's "Enable": the rotor pedal may act.
    if (child == &GetSectionOnOff())
        PublishRotarySpeed();
}

// Handles a change of a bound object: drawbars first, then the manual select, then the objects
// that are simply copied. What remains, such as the track's keyboard switch, can affect the
// published rotary speed.
void OrganSection::SubObjectValueChanged(Object* object)
{
    // Unbound pointers are null, so a null object would match the first of them below.
    if (object == nullptr)
        return;
    FlagScope updating(mUpdating);
    for (int i = 0; i < kNumDrawbars; ++i)
        if (object == mDrawbarTargets[i])
        {
            RecallDrawbarValue(i);
            return;
        }
    if (object == mManualSelect)
    {
        mUpperLower.SetEnabled(true);
        // "Show Lower" writes the upper manual to this very object. Without the test, the
        // notification of that write would turn the panel back to "Upper".
        if (mUpperLower.GetInt() != UpperLowerShowLower)
        {
            const int model = GetModelType();
            const bool organ = model == OrganModelTW3 || model == OrganModelJexBelvontaine;
            OrganSetInternal(mUpperLower,
                             organ && IntegerValueOrZero(object) != 1 ? UpperLowerLower : UpperLowerUpper);
        }
        return;
    }
    const std::pair<Object*, IntParameter*> mirrored[] = {
        {mRotaryOnOff, &mRotaryEnable},    {mRotarySpeedTarget, &mRotarySpeed},
        {mRotarySlowTarget, &mRotarySlow}, {mRotaryFastTarget, &mRotaryFast},
        {mSplitOnOff, &mOrganSplit},       {mSplitPoint, &mOrganSplitPoint},
        {mPercussionTarget, &mPercussion}, {mVibratoTarget, &mVibratoChorus}};
    for (const auto& [target, parameter] : mirrored)
        if (object == target)
        {
            SetParamObjectValue(*parameter, target);
            return;
        }
    // The track's switches decide whether the rotor pedal may act.
    PublishRotarySpeed();
}

// Accepts control change messages, whose status byte has 0xB as its upper half, on whichever
// channel they arrive. Controller values 64 to 127 write 1 to the speed switch and 0 to 63 write
// 0.
void OrganSection::HandleControllerMessage(const MidiInputDevice* /*device*/, const MidiMessage& message)
{
    if (message.GetRawDataSize() < 3 || (message.GetRawData()[0] & 0xF0) != 0xB0)
        return;
    if (message.GetRawData()[1] != kRotarySpeedController || mRotarySpeedTarget == nullptr)
        return;
    WriteToTarget(mRotarySpeedTarget, message.GetRawData()[2] > 63 ? 1 : 0);
}

// Acts when the wheel crosses a threshold and not while it stays beyond one, so a held wheel
// writes once. A move back to between the two thresholds writes nothing and the chosen speed
// remains.
void OrganSection::HandlePitchWheelMessage(const MidiInputDevice* /*device*/, const MidiMessage& message)
{
    if (mRotarySpeedTarget == nullptr || message.GetRawDataSize() < 3)
        return;
    const uint8_t* data = message.GetRawData();
    // Two 7-bit halves, low one first: the bytes 0 and 64 give 64 * 128 = 8192, the middle of the
    // range 0 to 16383.
    const int32_t value = (data[1] & 0x7F) | ((data[2] & 0x7F) << 7);
    if (value >= kBendFastThreshold && mLastPitchBend < kBendFastThreshold)
        WriteToTarget(mRotarySpeedTarget, 1);
    else if (value <= kBendSlowThreshold && mLastPitchBend > kBendSlowThreshold)
        WriteToTarget(mRotarySpeedTarget, 0);
    // Kept as the starting point for the next message, since the crossing test compares two
    // successive positions.
    mLastPitchBend = value;
}

// A patch inserted at index 0 pushes the former first one back. Insertions further on leave the
// first slot as it was.
void OrganSection::ChildAdded(Object* object, int index, int count)
{
    if (object != nullptr && object == mPatchList)
    {
        if (index == 0)
            UpdateFirstDynamicPatch();
        return;
    }
    InstrumentSection::ChildAdded(object, index, count);
}

void OrganSection::ChildRemoved(Object* object, int index, int count)
{
    if (object != nullptr && object == mPatchList)
    {
        if (index == 0)
            UpdateFirstDynamicPatch();
        return;
    }
    InstrumentSection::ChildRemoved(object, index, count);
}

void OrganSection::ChildRearranged(Object* object, const std::vector<int>& newPositions)
{
    if (object != nullptr && object == mPatchList)
    {
        // The first slot is known to have kept its place when entry 0 is 0. An empty list says
        // nothing about it, so the slot is looked up again.
        if (newPositions.empty() || newPositions[0] != 0)
            UpdateFirstDynamicPatch();
        return;
    }
    InstrumentSection::ChildRearranged(object, newPositions);
}

void OrganSection::ChildChanged(Object* object, int index, Object* oldChild)
{
    if (object != nullptr && object == mFirstPatchSlot)
    {
        // The slot now holds another patch, perhaps of another model, so everything below it is
        // bound anew.
        UpdateParameters();
        return;
    }
    if (object != nullptr && object == mPatchList)
        return;
    InstrumentSection::ChildChanged(object, index, oldChild);
}

// Forgets a bound object that is being deleted, without calling RemoveListener on it. The search
// does not stop at the first match, so no second pointer to the object is left behind. Objects
// that match nothing go to the base class.
void OrganSection::ObjectDeleted(Object* object)
{
    if (object == nullptr)
        return;
    bool ours = false;
    // Generic because mFirstPatchSlot has a more derived pointer type than the others. The cast
    // compares both kinds as Object pointers.
    auto clear = [&](auto*& target)
    {
        if (target != nullptr && static_cast<Object*>(target) == object)
        {
            target = nullptr;
            ours = true;
        }
    };
    for (Object*& target : mDrawbarTargets)
        clear(target);
    for (Object** target :
         {&mPatchList, &mManualSelect, &mRotaryOnOff, &mRotarySpeedTarget, &mRotarySlowTarget,
          &mRotaryFastTarget, &mSplitOnOff, &mSplitPoint, &mOctaveShift, &mEnableKeyboard, &mProgramTranspose,
          &mPatchTranspose, &mPercussionTarget, &mVibratoTarget})
        clear(*target);
    clear(mFirstPatchSlot);
    // Comes after the clearing, so a deleted speed switch is published as absent and not read
    // again.
    if (object == mRotarySpeedTarget || ours)
        PublishRotarySpeed();
    if (!ours)
        InstrumentSection::ObjectDeleted(object);
}
} // namespace Quorvane::M27350
