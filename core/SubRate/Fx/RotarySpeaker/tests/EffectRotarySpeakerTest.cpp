/*
 * Checks that the rotary speaker effect adds nothing to its two components but placement, one-time
 * initialisation and meter control. An EffectHost owns the effect, takes settings by path,
 * supplies an optional DSP status and ticks it. Several tests keep a separate amp and rotary
 * beside the host as the reference and compare blocks or stored messages byte by byte. Others
 * follow the state across disabling and recall, the order in which meters stop, heap use during
 * ticks, and the golden records.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"

#include <cstring>
#include <string>
#include <vector>

#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/RotarySpeaker/EffectRotarySpeaker.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectRotarySpeakerTestImpl
{
using EffectTest::EffectHost;

// The cast is unchecked, so the host must have been made with EffectRotarySpeaker::kType.
EffectRotarySpeaker& RotaryEffectOf(EffectHost& host)
{
    return static_cast<EffectRotarySpeaker&>(*host.effect);
}

// The DSP's report: horn and rotor rate and angle.
TW3RotaryAudioRateStatus RotaryStatus()
{
    // The second number of each pair is an angle as a fraction of 2^31: 0x40000000 is a half and
    // -0x20000000 is minus a quarter. The phase meters show the size without the sign, so the
    // tests expect 50 and 25.
    TW3RotaryAudioRateStatus s{};
    s.horn = {0x01000000, 0x40000000};
    s.rotor = {0x00400000, -0x20000000};
    return s;
}

void WriteRotaryStatus(EffectHost& h, const TW3RotaryAudioRateStatus& s)
{
    // SetStatus puts an empty status in place, so the copy has to come after it or it would be
    // overwritten.
    h.SetStatus({});
    std::memcpy(h.status.algorithmStatus, &s, sizeof s);
}

TEST(EffectRotarySpeakerTest, AlgorithmChildrenAndStorageName)
{
    EffectHost host(EffectRotarySpeaker::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "TW-3 Rotary Speaker");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(110000, 20000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 92u);
    EXPECT_STREQ(host.effect->GetStorageTypeName(), "RotarySpeakerEffect");
    const char* const names[] = {"I/O Meters", "Enable", "Wet/Dry", "Amp", "Rotary"};
    // This has to stop the test on a mismatch, since the loop below fetches children by index.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    // The child in the tree is the effect's own member and not a copy, so a setting made by path
    // reaches the component that processes.
    EXPECT_EQ(&RotaryEffectOf(host).GetAmp(), host.effect->GetMutableChildObjectByPath("Amp"));
    EXPECT_NE(host.effect->GetMutableChildObjectByPath("Rotary|Horn|Slow Speed"), nullptr);
    EXPECT_NE(host.effect->GetMutableChildObjectByPath("Rotary|Rotor|Phase"), nullptr);
}

// The blocks at 8 and 40 are the components' own, as a separate amp and
// rotary with the same settings and status write them; the wet/dry pair
// follows the constant-power law.
TEST(EffectRotarySpeakerTest, TheComponentsWriteTheirBlocksAtEightAndForty)
{
    EffectHost host(EffectRotarySpeaker::kType);
    host.Set("Amp|Gain", 40);
    host.Set("Rotary|Speed Switch", TW3Rotary::SpeedFast);
    host.Set("Wet/Dry", 30);
    const TW3RotaryAudioRateStatus status = RotaryStatus();
    WriteRotaryStatus(host, status);

    // The reference pair gets the same gain and speed as the host's components, and its own state
    // and blocks. It is initialised by hand here, while the effect does this by itself on its
    // first tick.
    TW3Amp amp("Amp");
    TW3Rotary rotary("Rotary");
    amp.GetGain().SetValue(ParameterValue(40), Object::ChangeTypeInternal, false);
    rotary.GetSpeedSwitch().SetValue(ParameterValue(TW3Rotary::SpeedFast), Object::ChangeTypeInternal, false);
    TW3AmpSubRateParams ampState{};
    TW3RotarySubRateParams rotaryState{};
    TW3AmpAudioRateParams ampBlock{};
    TW3RotaryAudioRateParams rotaryBlock{};
    amp.Initialize(&host.data, &ampState, &ampBlock);
    rotary.Initialize(&host.data, &rotaryState, &rotaryBlock);

    // The reference blocks start as zeros too, so a byte that neither side writes still compares
    // equal.
    std::memset(&host.record, 0, sizeof host.record);
    // Both sides carry state from tick to tick, so they must advance in step: one reference call
    // for each host tick. Three ticks show that they stay together after the initialising one.
    for (int tick = 0; tick < 3; ++tick)
    {
        const auto& p = host.TickAs<RotarySpeakerAudioRateParams>();
        amp.ProcessSubRate(&host.data, &ampState, &ampBlock);
        rotary.ProcessSubRate(&host.data, &rotaryState, &rotaryBlock, &status);
        // The comparison stops at the amp's padding, whose content does not matter.
        EXPECT_EQ(std::memcmp(&p.amp, &ampBlock, offsetof(TW3AmpAudioRateParams, padding30)), 0) << tick;
        // Just the first 19 bytes of the horn and of the rotor are compared; what follows them in
        // each element is left out.
        EXPECT_EQ(std::memcmp(&p.rotary.horn, &rotaryBlock.horn, 19), 0) << tick;
        EXPECT_EQ(std::memcmp(&p.rotary.rotor, &rotaryBlock.rotor, 19), 0) << tick;
        EXPECT_EQ(std::memcmp(&p.rotary, &rotaryBlock, offsetof(TW3RotaryAudioRateParams, horn)), 0) << tick;
        // Guards against a hollow match: two blocks full of zeros would pass the comparisons
        // above.
        EXPECT_NE(p.rotary.horn.targetRate, 0);
        const EffectUtil::WetDryCoeffs law =
            EffectUtil::CalculateConstantPowerWetDryCoeffs(host.Child("Wet/Dry").GetValueNormalizedQ30());
        EXPECT_EQ(p.wetGain, law.first);
        EXPECT_EQ(p.dryGain, law.second);
    }
    // The status reached the rotary: horn and rotor phase meters at 50 % and 25 %.
    EXPECT_EQ(RotaryEffectOf(host).GetRotary().GetHorn().GetPhaseMeter().GetMeasuredValue(), 50);
    EXPECT_EQ(RotaryEffectOf(host).GetRotary().GetRotor().GetPhaseMeter().GetMeasuredValue(), 25);

    // Without a status both elements run without one.
    host.ClearStatus();
    // Both meters still hold the earlier status. They are reset so that the 0 expected below shows
    // that nothing was measured, and so that both rotaries enter the tick alike.
    rotary.GetHorn().GetPhaseMeter().Reset();
    RotaryEffectOf(host).GetRotary().GetHorn().GetPhaseMeter().Reset();
    const auto& p = host.TickAs<RotarySpeakerAudioRateParams>();
    // The effect hands its status pointer on even when it is null, so the reference gets null as
    // well.
    rotary.ProcessSubRate(&host.data, &rotaryState, &rotaryBlock, nullptr);
    EXPECT_EQ(std::memcmp(&p.rotary.horn, &rotaryBlock.horn, 19), 0);
    EXPECT_EQ(RotaryEffectOf(host).GetRotary().GetHorn().GetPhaseMeter().GetMeasuredValue(), 0);
}

// The first processed tick initialises both components, and nothing after
// it does again: a disable and enable or a recall goes on with the state.
TEST(EffectRotarySpeakerTest, TheComponentsAreInitialisedOnceOnTheFirstProcessedTick)
{
    EffectHost host(EffectRotarySpeaker::kType);
    EffectRotarySpeaker& effect = RotaryEffectOf(host);
    host.Set("Rotary|Speed Switch", TW3Rotary::SpeedFast);
    // This is the Enable parameter, which stops processing. The Disable method called further down
    // is a separate switch, and it controls the meters.
    host.Set("Enable", 0);
    host.Tick();
    EXPECT_FALSE(effect.AreComponentsInitialized()) << "a disabled tick processes nothing";
    host.Set("Enable", 1);
    host.Tick();
    ASSERT_TRUE(effect.AreComponentsInitialized());
    EXPECT_EQ(effect.GetRotaryState().targetState, TW3Rotary::StateFast);
    // One tick both initialises and processes, so the transition to fast is already under way in
    // the first block.
    EXPECT_EQ(effect.GetRotaryState().transit, TW3RotaryTransitStarting);

    // Fast to slow decelerates; initialising again would start from scratch.
    host.Set("Rotary|Speed Switch", TW3Rotary::SpeedSlow);
    host.Tick();
    EXPECT_EQ(effect.GetRotaryState().transit, TW3RotaryTransitDecelerating);
    // Both switches go off and on again, with one tick in between while off. A second
    // initialisation would lose the deceleration in progress.
    host.Set("Enable", 0);
    host.effect->Disable();
    host.Tick();
    host.effect->Enable();
    host.Set("Enable", 1);
    host.Tick();
    EXPECT_EQ(effect.GetRotaryState().transit, TW3RotaryTransitDecelerating);

    TavuProtocolMessage::Effect message;
    // The message holds the present settings, so recalling it changes no parameter. Any change in
    // the rotary state would therefore come from the recall itself.
    EffectStorageUtil::StoreEffect(*host.effect, message);
    EffectStorageUtil::RecallEffect(*host.effect, message);
    host.Tick();
    EXPECT_EQ(effect.GetRotaryState().targetState, TW3Rotary::StateSlow);
    EXPECT_EQ(effect.GetRotaryState().transit, TW3RotaryTransitDecelerating);
}

// Records the meters' publications, in order.
struct MeterOrder : Object::Listener
{
    void ObjectValueChanged(Object* object) override { order.push_back(object); }
    std::vector<Object*> order;
};

TEST(EffectRotarySpeakerTest, EnableRunsTheFourMetersOnceAndDisableStopsThemInOrder)
{
    EffectHost host(EffectRotarySpeaker::kType);
    TW3Rotary& rotary = RotaryEffectOf(host).GetRotary();
    // The array also gives the expected stopping order: horn before rotor, and phase before speed
    // within each.
    TimedMeterValue* const meters[] = {&rotary.GetHorn().GetPhaseMeter(), &rotary.GetHorn().GetSpeedMeter(),
                                       &rotary.GetRotor().GetPhaseMeter(),
                                       &rotary.GetRotor().GetSpeedMeter()};
    for (TimedMeterValue* m : meters)
        EXPECT_FALSE(m->IsActive());
    // The meters have not been enabled yet, so this must leave their timers alone.
    host.effect->Disable();
    for (TimedMeterValue* m : meters)
        EXPECT_FALSE(m->IsTimerRunning()) << "disabling inactive meters does nothing";

    // The second call must not start another timer. If it did, the single Disable below would
    // leave one running.
    host.effect->Enable();
    host.effect->Enable();
    for (TimedMeterValue* m : meters)
    {
        EXPECT_TRUE(m->IsActive());
        EXPECT_TRUE(m->IsTimerRunning());
        EXPECT_EQ(m->GetTimerInterval(), 250);
    }

    MeterOrder listener;
    for (TimedMeterValue* m : meters)
    {
        // A published value the deactivation then replaces, so it notifies.
        m->SetValue(ParameterValue(7), Object::ChangeTypeInternal, false);
        // Added after SetValue, so the notification for the 7 is not recorded and the list holds
        // only what the deactivation publishes.
        m->AddListener(&listener);
    }
    host.effect->Disable();
    for (TimedMeterValue* m : meters)
    {
        EXPECT_FALSE(m->IsActive());
        EXPECT_FALSE(m->IsTimerRunning()) << "one timer each: one stop ends it";
        // The listener is destroyed before the host, so the meters must not keep a pointer to it.
        m->RemoveListener(&listener);
    }
    // Exactly four entries means that each meter published once; it also guards the indexing in
    // the loop below.
    ASSERT_EQ(listener.order.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(listener.order[i], meters[i]) << i;
}

TEST(EffectRotarySpeakerTest, StoredFormAndCommonOnlyRecallsTheComponentDefaults)
{
    EffectHost host(EffectRotarySpeaker::kType);
    host.Set("Amp|Gain", 40);
    host.Set("Rotary|Horn|Slow Speed", 900);
    host.Set("Wet/Dry", 64);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_rotary_speaker_effect());
    const TavuProtocolMessage::RotarySpeakerEffect& stored = message.rotary_speaker_effect();
    EXPECT_TRUE(stored.has_common() && stored.has_amp() && stored.has_rotary());
    EXPECT_FLOAT_EQ(stored.common().wet_dry_signed_percent().value(), 64.0f);

    // The component messages are the components' own.
    TavuProtocolMessage::TW3Amp ampAlone;
    RotaryEffectOf(host).GetAmp().Store(ampAlone);
    // Comparing the serialised strings covers every field, including which ones are present.
    EXPECT_EQ(stored.amp().SerializeAsString(), ampAlone.SerializeAsString());

    // Only "common": the amp and the rotary recall their default messages.
    TW3Amp defaultAmp("Amp");
    TW3Rotary defaultRotary("Rotary");
    // The reference goes through Recall as well, because the effect recalls a default instance for
    // a missing component message. Values from the constructor alone would rest on the two sets of
    // defaults being equal.
    defaultAmp.Recall(TavuProtocolMessage::TW3Amp::default_instance());
    defaultRotary.Recall(TavuProtocolMessage::TW3Rotary::default_instance());
    TavuProtocolMessage::Effect commonOnly;
    commonOnly.mutable_rotary_speaker_effect()->mutable_common()->CopyFrom(stored.common());
    EffectStorageUtil::RecallEffect(*host.effect, commonOnly);
    // The 64 shows that the common part was applied while the components went back to their
    // defaults.
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 64);
    TavuProtocolMessage::RotarySpeakerEffect after;
    RotaryEffectOf(host).Store(after);
    TavuProtocolMessage::TW3Amp ampDefaults;
    TavuProtocolMessage::TW3Rotary rotaryDefaults;
    defaultAmp.Store(ampDefaults);
    defaultRotary.Store(rotaryDefaults);
    EXPECT_EQ(after.amp().SerializeAsString(), ampDefaults.SerializeAsString());
    EXPECT_EQ(after.rotary().SerializeAsString(), rotaryDefaults.SerializeAsString());
}

// The tick stores values only: the meters publish on the timer thread.
TEST(EffectRotarySpeakerTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectRotarySpeaker::kType);
    // A modulated parameter makes the ticks work with changing values, so the count covers that
    // path too.
    ModulationTest::AddRoute(host.Child("Rotary|Horn|Fast Speed"), EffectHost::kSource, 50);
    host.Set("Rotary|Speed Switch", TW3Rotary::SpeedFast);
    // Enabling and the first tick come before the count starts, which keeps the start-up work out
    // of it.
    host.effect->Enable();
    host.Tick();
    Testing::StartCountingHeapCalls();
    for (int tick = 0; tick < 200; ++tick)
    {
        // The source climbs from 0 to 199 * 80 = 15920, so it differs on each tick. Even ticks
        // bring a status and odd ticks have none, which covers both ways through the rotary.
        host.source->value = tick * 80;
        if (tick % 2 == 0)
            WriteRotaryStatus(host, RotaryStatus());
        else
            host.ClearStatus();
        host.Tick();
    }
    // Counting ends before Disable, so stopping the meters is free to use the heap.
    EXPECT_EQ(Testing::StopCountingHeapCalls(), 0);
    host.effect->Disable();
}

TEST(EffectGoldenTest, RotarySpeaker)
{
    using namespace EffectGolden;
    // The returned lambda runs after this call is over, so it copies both arguments. The path
    // stays a bare pointer, which is fine for string literals.
    const auto set = [](const char* path, int value)
    { return [path, value](EffectHost& h) { h.Set(path, value); }; };
    const std::vector<const char*> all = {"Wet/Dry",
                                          "Amp|Expression Minimum",
                                          "Amp|Gain",
                                          "Amp|Tone Bass",
                                          "Amp|Tone Treble",
                                          "Amp|Output Level",
                                          "Rotary|Horn|Slow Speed",
                                          "Rotary|Horn|Acceleration",
                                          "Rotary|Rotor|Fast Speed",
                                          "Rotary|Rotor|Mic Distance",
                                          "Rotary|Horn/Rotor Balance",
                                          "Rotary|Wet/Dry"};
    // The order matters, as the steps build on one another: "slow" only turns rotation back on
    // after "stop", and "fast" then changes the speed alone.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"stop", set("Rotary|Mode Switch", TW3Rotary::ModeStop)},
        {"slow", set("Rotary|Mode Switch", TW3Rotary::ModeRotate)},
        {"fast", set("Rotary|Speed Switch", TW3Rotary::SpeedFast)},
        {"fast, with status", [](EffectHost& h) { WriteRotaryStatus(h, RotaryStatus()); }},
        WithoutStatus(),
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        Disabled(),
    };
    // A second rotary, fast from its first tick: the first record carries it.
    const std::vector<Step> fresh = {
        {"fast from the first tick", set("Rotary|Speed Switch", TW3Rotary::SpeedFast)},
    };
    // The two runs are joined into one golden text. The engine test looks up its record in the
    // same golden file by the label "fast from the first tick", so renaming that step means
    // changing both tests.
    CompareWithGolden("RotarySpeaker", RunScenario(EffectRotarySpeaker::kType, steps) +
                                           RunScenario(EffectRotarySpeaker::kType, fresh));
}
} // namespace EffectRotarySpeakerTestImpl
} // namespace Quorvane
