/*
 * Drives an arpeggiator engine for a track from its parameters, incoming MIDI and the
 * performance's MIDI clock. Parameter changes arrive in HandleChildValueChanged, which decides
 * what is enabled and writes marker values, while ProcessSubRate writes the modulated values into
 * the same edit parameter block and then advances the clock. Notes enter through
 * HandleMidiMessage, and the engine's own notes leave through OnArpeggiatorNoteOn and
 * OnArpeggiatorNoteOff to the track. As both paths write one block, the sub-rate pass must leave
 * gate and velocity alone while a marker stands there. Activate has to run before ProcessSubRate
 * will start the engine.
 */
#include "Bank/ArpeggiatorSlot.h"

#include "Bank/ArpeggiatorSlotDescriptors.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "MIDI/MidiMessage.h"
#include "MIDI/MidiSyncManager.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
using namespace ArpeggiatorSlotDescriptors;

// Counts are kept times 48000 in the clock accumulator; the factor only
// scales it.
constexpr double kClockScale = 48000.0;
// The MIDI controller number of the sostenuto pedal.
constexpr int kSostenutoController = 66;

// Modulation can push a key or velocity past the MIDI range, so the result is held to it: 120
// raised by 20 gives 127, not 140.
int ToMidiByte(int value)
{
    return std::clamp(value, 0, 127);
}
} // namespace

// --- ArpeggiatorScanZoneParams -----------------------------------------------------------

ArpeggiatorScanZoneParams::ArpeggiatorScanZoneParams(const char* name) : ServerObject(name)
{
    // The defaults span 0 to 127 for keys and velocities, so an untouched zone excludes no note.
    RegisterParameter(mKeyBottom, "Key Bottom", &MidiKeyParameterDescriptor::StandardRangeInstance,
                      ParameterValue(0), Enabled);
    RegisterParameter(mKeyTop, "Key Top", &MidiKeyParameterDescriptor::StandardRangeInstance,
                      ParameterValue(127), Enabled);
    RegisterParameter(mVelocityBottom, "Velocity Bottom", &ParamDescVelocity, ParameterValue(0), Enabled);
    RegisterParameter(mVelocityTop, "Velocity Top", &ParamDescVelocity, ParameterValue(127), Enabled);
}

ArpeggiatorScanZoneParams::~ArpeggiatorScanZoneParams()
{
    // The children are members and are destroyed before the base class destructor runs, so they
    // leave the child list here, while they still exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ArpeggiatorScanZoneParams::ProcessSubRate(const ModulationSourceData* data)
{
    // The engine pointer is null until SetEngine is called; until then the pass does nothing.
    if (mEngine == nullptr)
        return;
    ArpParameter& block = mEngine->GetEditParameters();
    // The limits are written again in each pass, because modulation can move them without any
    // parameter change.
    block.Write(block.keyBottom, ToMidiByte(mKeyBottom.GetValueWithModulations(data)));
    block.Write(block.keyTop, ToMidiByte(mKeyTop.GetValueWithModulations(data)));
    block.Write(block.velocityBottom, ToMidiByte(mVelocityBottom.GetValueWithModulations(data)));
    block.Write(block.velocityTop, ToMidiByte(mVelocityTop.GetValueWithModulations(data)));
}

void ArpeggiatorScanZoneParams::Store(TavuProtocolMessage::ArpeggiatorScanZoneParams& message) const
{
    mKeyBottom.StoreParameter(message.mutable_scan_zone_key_bottom());
    mKeyTop.StoreParameter(message.mutable_scan_zone_key_top());
    mVelocityBottom.StoreParameter(message.mutable_scan_zone_velocity_bottom());
    mVelocityTop.StoreParameter(message.mutable_scan_zone_velocity_top());
}

void ArpeggiatorScanZoneParams::Recall(const TavuProtocolMessage::ArpeggiatorScanZoneParams& message)
{
    // Changes only the parameters; the engine's block gets the new limits in the next
    // ProcessSubRate.
    mKeyBottom.RecallParameter(message.scan_zone_key_bottom());
    mKeyTop.RecallParameter(message.scan_zone_key_top());
    mVelocityBottom.RecallParameter(message.scan_zone_velocity_bottom());
    mVelocityTop.RecallParameter(message.scan_zone_velocity_top());
}

// --- ArpeggiatorSlot ------------------------------------------------------------------------

ArpeggiatorSlot::ArpeggiatorSlot(InstrumentTrack* track, bool activated)
    : ServerObject("Object"), mTrack(track)
{
    // Starts from the prototype's channel values; Activate replaces them with the track's own,
    // filtered.
    GetMutableChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
    const auto* modulatableSwitch = &BoolParameterDescriptor::ModulatableInstance.Get();
    const auto* fixedSwitch = &BoolParameterDescriptor::NonModulatableInstance.Get();
    RegisterParameter(mEnable, "Enable", modulatableSwitch, ParameterValue(0), Enabled);
    RegisterParameter(mSort, "Sort", modulatableSwitch, ParameterValue(1), Enabled);
    RegisterParameter(mLatch, "Latch", modulatableSwitch, ParameterValue(0), Enabled);
    RegisterParameter(mKeySync, "Key Sync", modulatableSwitch, ParameterValue(0), Enabled);
    RegisterParameter(mKeyboard, "Keyboard", modulatableSwitch, ParameterValue(0), Enabled);
    RegisterParameter(mGate, "Gate", &PercentParameterDescriptor::UnsignedInstance, ParameterValue(80),
                      Enabled);
    RegisterParameter(mUseStepGate, "Use Step Gate", fixedSwitch, ParameterValue(0), Enabled);
    RegisterParameter(mVelocity, "Velocity", &ParamDescVelocity, ParameterValue(127), Enabled);
    RegisterParameter(mUseKeyVelocity, "Use Key Velocity", fixedSwitch, ParameterValue(0), Enabled);
    RegisterParameter(mUseStepVelocity, "Use Step Velocity", fixedSwitch, ParameterValue(0), Enabled);
    RegisterParameter(mSwing, "Swing", &PercentParameterDescriptor::SignedInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mOctave, "Octave", &ParamDescArpOctave, ParameterValue(0), Enabled);
    // Index 3 is "1/16" in the resolution list.
    RegisterParameter(mResolution, "Resolution", &ParamDescArpResolution, ParameterValue(3), Enabled);
    RegisterParameter(mStepLengthModulation, "Step Length Modulation", &ParamDescStepMod, ParameterValue(0),
                      Enabled);
    RegisterParameter(mMode, "Mode", &ParamDescArpMode, ParameterValue(0), Enabled);
    AddChildObject(&mScanZone);
    AddChildObject(&mPattern);
    // The scan zone and the pattern keep a pointer to mEngine. It is declared before them in the
    // class, so it is destroyed after them.
    mScanZone.SetEngine(&mEngine);
    mPattern.SetEngine(&mEngine);
    mEngine.SetOwner(this);
    // The default mode is 0, "Up", so the pattern and both step switches begin disabled, the state
    // HandleModeChange sets for a mode other than "Pattern".
    mPattern.SetEnabled(false);
    mUseStepGate.SetEnabled(false);
    mUseStepVelocity.SetEnabled(false);
    // Comes last because Activate reads Enable and may start the engine, which needs the
    // parameters registered and the owner set.
    if (activated)
        Activate();
}

ArpeggiatorSlot::~ArpeggiatorSlot()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

Performance* ArpeggiatorSlot::GetPerformance() const
{
    return Performance::GetOwningPerformance(this);
}

// --- dependency rules ---------------------------------------------------------------------------

void ArpeggiatorSlot::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    ArpParameter& block = mEngine.GetEditParameters();
    if (child == &mOctave)
    {
        // The list index 0 to 3 stands for 1 to 4 octaves, and the mask keeps the value within
        // those two bits.
        block.SetOctaveRange(mOctave.GetInt() & 0x03);
    }
    else if (child == &mUseStepGate)
    {
        const bool fromStep = mUseStepGate.GetInt() == 1;
        // Gate has no effect while the steps supply it, so it is disabled for as long as the
        // switch is on.
        mGate.SetEnabled(!fromStep);
        // Otherwise the next sub-rate pass writes the gate again.
        if (fromStep)
            block.Write(block.gate, ArpParameter::kGateFromStep);
    }
    else if (child == &mUseKeyVelocity || child == &mUseStepVelocity)
    {
        HandleVelocitySourceChange();
    }
    else if (child == &mMode)
    {
        HandleModeChange();
    }
}

void ArpeggiatorSlot::HandleVelocitySourceChange()
{
    ArpParameter& block = mEngine.GetEditParameters();
    // The step switch is tested first, so it wins if both switches are on, as can happen while
    // stored values are recalled. The chosen switch is left enabled so that it can be turned off
    // again, while the other switch and the fixed velocity are disabled.
    if (mUseStepVelocity.GetInt() == 1)
    {
        mVelocity.SetEnabled(false);
        mUseKeyVelocity.SetEnabled(false);
        block.Write(block.velocity, ArpParameter::kVelocityFromStep);
    }
    else if (mUseKeyVelocity.GetInt() == 1)
    {
        mVelocity.SetEnabled(false);
        mUseStepVelocity.SetEnabled(false);
        block.Write(block.velocity, ArpParameter::kVelocityFromKey);
    }
    else
    {
        // No marker is written here: with both switches off, the next ProcessSubRate puts the
        // fixed velocity back into the block.
        mVelocity.SetEnabled(true);
        mUseStepVelocity.SetEnabled(true);
        mUseKeyVelocity.SetEnabled(true);
    }
}

void ArpeggiatorSlot::HandleModeChange()
{
    // Keeps the step switches tied to "Pattern": leaving it saves and clears them, entering it
    // restores them. For example, with Use Step Gate on, going from mode 5 to 0 saves 1 and sets
    // 0, going on to 2 leaves the saved 1 alone, and returning to 5 sets 1 again.
    const int mode = mMode.GetInt();
    if (mode == kModePattern)
    {
        mUseStepGate.SetEnabled(true);
        mUseStepVelocity.SetEnabled(true);
        mUseStepGate.SetValue(ParameterValue(mSavedUseStepGate), ChangeTypeInternal, false);
        mUseStepVelocity.SetValue(ParameterValue(mSavedUseStepVelocity), ChangeTypeInternal, false);
    }
    else
    {
        // Saved only on leaving "Pattern" (the only mode that enables them),
        // so that a change between two other modes keeps what comes back.
        if (mUseStepGate.IsEnabled())
        {
            mSavedUseStepGate = mUseStepGate.GetInt() == 1 ? 1 : 0;
            mSavedUseStepVelocity = mUseStepVelocity.GetInt() == 1 ? 1 : 0;
        }
        // The values are cleared before the switches are disabled. If clearing reaches
        // HandleVelocitySourceChange, its last branch enables Use Step Velocity, so the disabling
        // has to come after it.
        mUseStepGate.SetValue(ParameterValue(0), ChangeTypeInternal, false);
        mUseStepVelocity.SetValue(ParameterValue(0), ChangeTypeInternal, false);
        mUseStepGate.SetEnabled(false);
        mUseStepVelocity.SetEnabled(false);
    }
    // A mode outside the list leaves the engine's pattern number as it was. The check also keeps a
    // negative value from turning into a large unsigned one in the cast below.
    if (mode < 0 || mode > kModePattern)
        return;
    mEngine.ChangePatternNum(static_cast<unsigned short>(mode));
    mPattern.SetEnabled(mode == kModePattern);
    // The pattern objects write the record only on value changes: entering
    // "Pattern" brings it up to date whole.
    if (mode == kModePattern)
        mPattern.WriteRecord();
}

// --- sub-rate ----------------------------------------------------------------------------------------

int ArpeggiatorSlot::ResolutionCode(int resolution, int m)
{
    // Maps the list index to the engine's code, which is the index turned by two places: 2
    // ("1/24") gives 0 and 0 ("1/48") gives 6.
    static constexpr int kPhysical[8] = {6, 7, 0, 1, 2, 3, 4, 5};
    int r = resolution;
    if (m > 0)
    {
        // Takes m/64 of the index away, so m = 64 removes all of it. In the list even indices are
        // triplets and odd ones straight, so the next line puts the original low bit back. With
        // resolution 7 ("1/4") and m = 32, 224 >> 6 is 3, r becomes 4 and then 5 ("1/8"), which
        // gives code 3.
        r = resolution - ((resolution * m) >> 6);
        r = (r & ~1) | (resolution & 1);
        if (r > 7)
            r = 7;
    }
    // An index outside the list falls back to code 1, the one for "1/16".
    return r >= 0 && r < 8 ? kPhysical[r] : 1;
}

void ArpeggiatorSlot::ProcessSubRate()
{
    // With Enable off the pass still goes on while the engine runs, so that Stop, the parameters
    // and the clock keep reaching it until it has ended.
    if (mEnable.GetInt() != 1 && !mEngine.IsRunning())
        return;
    // Channel values are brought up to date first, since the modulated reads below take them as
    // their source.
    GetMutableChannelValues().DoProcessSubRate();
    if (mActivated)
    {
        // Start or Stop is called on each pass while activated, not just when Enable changes, so
        // the engine has to accept repeated calls.
        if (mEnable.GetInt() == 1)
            mEngine.Start();
        else
            mEngine.Stop();
    }

    // The slot is its own modulation source, through its ChannelValuesModulationSourceData base.
    const ModulationSourceData* data = this;
    ArpParameter& block = mEngine.GetEditParameters();
    block.SetSwitch(ArpParameter::SwitchSort, (mSort.GetValueWithModulations(data) & 1) != 0);
    block.SetSwitch(ArpParameter::SwitchLatch, (mLatch.GetValueWithModulations(data) & 1) != 0);
    block.SetSwitch(ArpParameter::SwitchKeySync, (mKeySync.GetValueWithModulations(data) & 1) != 0);
    block.SetSwitch(ArpParameter::SwitchKeyboard, (mKeyboard.GetValueWithModulations(data) & 1) != 0);
    // With the step switch on, the block holds kGateFromStep, which a write here would replace.
    // Q14 values carry 14 fraction bits, so 80 percent arrives as 1310720 and the shift gives 80.
    if (mUseStepGate.GetInt() != 1)
        block.Write(block.gate, std::clamp(mGate.GetValueWithModulationsQ14(data) >> 14, 0, 100));
    // Skipped while a velocity marker stands in the block, whether it came from the step or the
    // key switch.
    if (mUseStepVelocity.GetInt() != 1 && mUseKeyVelocity.GetInt() != 1)
        block.Write(block.velocity, ToMidiByte(mVelocity.GetValueWithModulationsQ14(data) >> 14));
    block.Write(block.swing, std::clamp(mSwing.GetValueWithModulationsQ14(data) >> 14, -100, 100));
    // Rounded toward zero, unlike the plain shifts above, which round down: -0.5 gives 0 here, but
    // a swing of -0.5 gives -1.
    const int m =
        static_cast<int>(ShiftRightTowardZero(mStepLengthModulation.GetValueWithModulationsQ14(data), 14));
    // The modulation amount is set before the pattern's own pass, and ResolutionCode below uses
    // the same value, so both work from one amount per tick.
    mPattern.SetStepLengthModulation(m);
    mPattern.ProcessSubRate(data);
    mScanZone.ProcessSubRate(data);
    block.SetResolutionCode(ResolutionCode(mResolution.GetInt(), m));
    // Last in the pass, so that the engine runs on the parameters written in this tick.
    AdvanceClock();
}

void ArpeggiatorSlot::AdvanceClock()
{
    // With no performance, or a slot index out of range, no time is added and the accumulator
    // keeps its value.
    if (const Performance* performance = GetPerformance())
    {
        const int slot = performance->GetSstPerformanceIndex();
        if (slot >= 0 && slot < MidiSyncManager::kNumSlots)
        {
            // MIDI clocks in 32.32 fixed point, 20 counts each.
            const std::int64_t advance = MidiSyncManager::GetInstance()->GetPerfMidiSyncData(slot).step;
            // A quarter note has 24 MIDI clocks, and 24 times 20 is the 480 counts the engine is
            // built with. An advance of half a clock is 10 counts and adds 480000.
            mClockAccumulator += static_cast<double>(advance) * 0x1p-32 * kCountsPerMidiClock * kClockScale;
        }
    }
    // The comparison is strict, so with both values at 0 after Activate the engine waits for the
    // first clock movement. Later it waits until more than the number of counts it last asked for
    // has gone by.
    if (!(mClockAccumulator > static_cast<double>(mClockThreshold)))
        return;
    double whole = 0.0;
    // Only whole counts go to the engine and the fraction stays for the next pass, so no time is
    // lost to rounding: 120000 is 2.5 counts, of which 2 are passed on and 24000 is kept.
    const double fraction = std::modf(mClockAccumulator / kClockScale, &whole);
    mClockAccumulator = fraction * kClockScale;
    const int counts = mEngine.Process(static_cast<int>(whole));
    // The product is formed in 64 bits and then saturated, as anything above 44739 counts would
    // overflow 32 bits once scaled.
    mClockThreshold =
        SaturateToInt32(static_cast<std::int64_t>(counts) * static_cast<std::int64_t>(kClockScale));
}

// --- MIDI ---------------------------------------------------------------------------------------------

bool ArpeggiatorSlot::HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    // Channel values see every message, including notes the engine takes, so held notes and pedals
    // stay known to modulation and to AreAllKeysAndPedalsReleased.
    GetMutableChannelValues().HandleMidiMessage(device, message);
    const int kind = message.GetStatusByte() & 0xF0;
    const int note = message.GetNoteNumber();
    // In MIDI a note-on with velocity 0 means note-off, so it falls through to the second test.
    if (kind == 0x90 && message.GetRawData()[2] != 0)
        return mEngine.HandleNoteOn(note, message.GetVelocity(true));
    if (kind == 0x90 || kind == 0x80)
        return mEngine.HandleNoteOff(note, message.GetVelocity(true));
    // Anything other than a note goes on to the sounding data.
    return true;
}

void ArpeggiatorSlot::SendNote(std::uint8_t status, int note, int velocity)
{
    if (mTrack == nullptr)
        return;
    // MIDI data bytes must stay below 128. The velocity is narrowed to a byte before it is capped,
    // so callers have to pass 0 to 255; 200 becomes 127.
    const std::uint8_t bytes[3] = {status, static_cast<std::uint8_t>(note & 0x7F),
                                   std::min<std::uint8_t>(static_cast<std::uint8_t>(velocity), 127)};
    // No input device: the note reaches the sounding data like a played one
    // without passing the arpeggiator again.
    mTrack->SendMidiMessageToAllSoundingTrackData(nullptr, MidiMessage(bytes, 3));
}

void ArpeggiatorSlot::OnArpeggiatorNoteOn(int note, int velocity)
{
    SendNote(0x90, note, velocity);
}

void ArpeggiatorSlot::OnArpeggiatorNoteOff(int note, int velocity)
{
    SendNote(0x80, note, velocity);
}

// --- activation and channel values ---------------------------------------------------------------------

void ArpeggiatorSlot::Activate()
{
    mActivated = true;
    // Clearing both lets the engine run on the first clock movement after activation instead of
    // waiting out an old request.
    mClockThreshold = 0;
    mClockAccumulator = 0.0;
    if (mTrack != nullptr)
        GetMutableChannelValues().InitializeFromSourceChannelValuesWithFilter(
            mTrack->GetChannelValuesFilter(), ChannelValuesPrototype::Get(), mTrack->GetChannelValues());
    if (mEnable.GetInt() == 1)
        mEngine.Start();
}

void ArpeggiatorSlot::Deactivate()
{
    if (!mActivated)
        return;
    // From here on ProcessSubRate neither starts nor stops the engine, but it still feeds
    // parameters and clock while Enable is on or the engine is running.
    mEngine.Stop();
    mActivated = false;
}

void ArpeggiatorSlot::HandleChannelValuesFilterChange()
{
    if (mTrack != nullptr)
        GetMutableChannelValues().UpdateFilter(mTrack->GetChannelValuesFilter(),
                                               ChannelValuesPrototype::Get(), mTrack->GetChannelValues());
}

void ArpeggiatorSlot::Panic()
{
    // Resets just the channel values, without the track's filter; the engine is neither stopped
    // nor cleared here.
    GetMutableChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
}

bool ArpeggiatorSlot::AreAllKeysAndPedalsReleased() const
{
    const ChannelValuesBase& values = GetChannelValues();
    // The damper counts as down from 80 and sostenuto from 64, so a value of 70 is released for
    // the first and held for the second.
    return values.GetNumHeldNotes() == 0 &&
           values.GetControllerValue(ChannelValuesBase::kDamperController) < 80 &&
           values.GetControllerValue(kSostenutoController) < 64;
}

// --- storage -----------------------------------------------------------------------------------------------

void ArpeggiatorSlot::Store(TavuProtocolMessage::Arpeggiator& message) const
{
    // Recall reads the same fields, so a parameter added to one needs its line in the other.
    mEnable.StoreParameter(message.mutable_on_off());
    mSort.StoreParameter(message.mutable_sort());
    mLatch.StoreParameter(message.mutable_latch());
    mKeySync.StoreParameter(message.mutable_key_sync());
    mKeyboard.StoreParameter(message.mutable_keyboard());
    mGate.StoreParameter(message.mutable_gate_percent());
    mUseStepGate.StoreParameter(message.mutable_gate_use_step());
    mVelocity.StoreParameter(message.mutable_velocity());
    mUseKeyVelocity.StoreParameter(message.mutable_velocity_use_key());
    mUseStepVelocity.StoreParameter(message.mutable_velocity_use_step());
    mSwing.StoreParameter(message.mutable_swing());
    mOctave.StoreParameter(message.mutable_octave());
    mResolution.StoreParameter(message.mutable_resolution());
    mMode.StoreParameter(message.mutable_mode());
    mScanZone.Store(*message.mutable_scan_zone_params());
    mPattern.Store(*message.mutable_pattern_params());
    mStepLengthModulation.StoreParameter(message.mutable_step_length_mod());
}

void ArpeggiatorSlot::Recall(const TavuProtocolMessage::Arpeggiator& message)
{
    mEnable.RecallParameter(message.on_off());
    mSort.RecallParameter(message.sort());
    mLatch.RecallParameter(message.latch());
    mKeySync.RecallParameter(message.key_sync());
    mKeyboard.RecallParameter(message.keyboard());
    mGate.RecallParameter(message.gate_percent());
    mUseStepGate.RecallParameter(message.gate_use_step());
    mVelocity.RecallParameter(message.velocity());
    mUseKeyVelocity.RecallParameter(message.velocity_use_key());
    mUseStepVelocity.RecallParameter(message.velocity_use_step());
    mSwing.RecallParameter(message.swing());
    mOctave.RecallParameter(message.octave());
    mResolution.RecallParameter(message.resolution());
    // A recalled "Pattern" mode brings back the stored step switches, not
    // the ones saved before the recall.
    mSavedUseStepGate = mUseStepGate.GetInt() == 1 ? 1 : 0;
    mSavedUseStepVelocity = mUseStepVelocity.GetInt() == 1 ? 1 : 0;
    // Recalled after the step switches and their saved copies, because a change of mode runs
    // HandleModeChange, which restores from those copies or clears the switches.
    mMode.RecallParameter(message.mode());
    mScanZone.Recall(message.scan_zone_params());
    mPattern.Recall(message.pattern_params());
    mStepLengthModulation.RecallParameter(message.step_length_mod());
}
} // namespace Quorvane
