/*
 * Checks that the effect LFOs survive being stored in protobuf messages and recalled from them.
 * One edited step LFO supplies the message, and the smaller classes are tested with the
 * sub-message nested inside it that belongs to them. Other tests pin the stored units and
 * enumerations, then recall empty messages, non-finite or huge numbers and unknown enumeration
 * values, expecting results within the parameter ranges. Where QUORVANE_PROTOC is defined, protoc
 * encodes and decodes the messages as well, so that the format is not judged by the LFO's own code
 * alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>

#include "LfoTestSupport.h"
#include "Parameter/Descriptors/BPMParameter/BPMParameterDescriptors.pb.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.pb.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnStepLfo.pb.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

namespace Quorvane
{
namespace
{
using namespace LfoTest;

// Every parameter away from its default, one modulated.
void Edit(EffectStereoStepLfo& lfo)
{
    // Parameters hold scaled integers: 3250 is 3.25 Hz and, two lines below, 13350 is 133.50 BPM.
    // Phases are whole degrees.
    Set(lfo.GetFrequencyParameter(), 3250);
    Set(lfo.GetTempoSyncParameter(), 2);
    Set(lfo.GetBPMParameter(), 13350);
    Set(lfo.GetBaseNoteParameter(), 3);
    Set(lfo.GetTimesParameter(), 5);
    Set(lfo.GetTypeParameter(), 1);
    Set(lfo.GetPhaseOffsetParameter(), -45);
    // Step-Sin exists only in the step LFO, so CheckRoundTrip replaces it before it recalls the
    // message into a plain class.
    Set(lfo.GetWaveformParameter(), 3);
    Set(lfo.GetShapeParameter(), -70);
    Set(lfo.GetPhaseLeftParameter(), 30);
    Set(lfo.GetPhaseRightParameter(), -120);
    Set(lfo.GetStepFrequencyParameter(), 12500);
    Set(lfo.GetStepBaseNoteParameter(), 8);
    Set(lfo.GetStepTimesParameter(), 17);
    Set(lfo.GetStepTypeParameter(), 2);
    Set(lfo.GetStepPhaseOffsetParameter(), 150);
}

// The message type cannot be deduced from the argument, so callers name both types. Returning the
// serialized bytes lets one comparison cover every field, including those a test does not list.
template <class Lfo, class Message> std::string Stored(const Lfo& lfo)
{
    Message message;
    lfo.Store(message);
    std::string bytes;
    EXPECT_TRUE(message.SerializeToString(&bytes));
    return bytes;
}

// The source is a step LFO whatever class is under test; its message is cut down to the class's
// own part, recalled into a target and stored again.
template <class Lfo, class Message, class... Args> void CheckRoundTrip(Args... args)
{
    LfoHost<EffectStereoStepLfo> source("LFO", 0.7f, 0, 50, 90, 0);
    Edit(source.lfo);
    // The source numbered 371 is added before the route that refers to it by that number.
    source.owner.AddSource(371, "Source", 0);
    ModulationTest::AddRoute(source.lfo.GetFrequencyParameter(), 371, 300);

    // Each class stores its share of the step LFO's message.
    TavuProtocolMessage::EffectStereoStepLfo full;
    source.lfo.Store(full);
    Message part;
    // The choice must be made at compile time: the assignments in the other branches do not
    // compile for this message type.
    if constexpr (std::is_same_v<Message, TavuProtocolMessage::EffectStereoStepLfo>)
        part = full;
    else if constexpr (std::is_same_v<Message, TavuProtocolMessage::EffectStereoLfo>)
        part = full.lfo_stereo_params();
    else if constexpr (std::is_same_v<Message, TavuProtocolMessage::EffectMonoralLfo>)
        part = full.lfo_stereo_params().lfo_mono_params();
    else
        part = full.lfo_stereo_params().lfo_mono_params().lfo_base_params();

    // The plain classes offer only "Triangle" and "Sine".
    if constexpr (std::is_same_v<Message, TavuProtocolMessage::EffectStereoLfo>)
        part.mutable_lfo_mono_params()->mutable_lfo_waveform()->set_value(1);
    else if constexpr (std::is_same_v<Message, TavuProtocolMessage::EffectMonoralLfo>)
        part.mutable_lfo_waveform()->set_value(1);

    LfoHost<Lfo> target(args...);
    // The target's context gets a source under the same number, 371, as the one named by the
    // stored route.
    target.owner.AddSource(371, "Source", 0);
    target.lfo.Recall(part);
    const std::string first = Stored<Lfo, Message>(target.lfo);
    // Comparing with the input rather than with a second store also catches a value that is
    // altered on recall and then stays stable.
    EXPECT_EQ(first, part.SerializeAsString());
    // The second recall meets a target that is already filled. It must replace the route, not add
    // another, hence the single child object expected below.
    target.lfo.Recall(part);
    EXPECT_EQ((Stored<Lfo, Message>(target.lfo)), first) << "store, recall, store";
    EXPECT_EQ(target.lfo.GetFrequencyParameter().GetNumChildObjects(), 1) << "the route came along";
}

TEST(EffectOwnLfoStorageTest, StoreRecallStoreIsByteIdenticalForEachClass)
{
    // Constructor arguments may differ from those of the source, since the recalled message has to
    // override whatever values the target started with.
    CheckRoundTrip<EffectLfoBase, TavuProtocolMessage::EffectLfoBase>("LFO", 1.0f);
    CheckRoundTrip<EffectMonoralLfo, TavuProtocolMessage::EffectMonoralLfo>("LFO", 1.0f, 1, 0);
    CheckRoundTrip<EffectStereoLfo, TavuProtocolMessage::EffectStereoLfo>("LFO", 1.0f, 0, 0, 180, 0);
    CheckRoundTrip<EffectStereoStepLfo, TavuProtocolMessage::EffectStereoStepLfo>("LFO", 0.5f, 0, 50, 180, 0);
}

TEST(EffectOwnLfoStorageTest, StoredUnitsAndEnumerations)
{
    LfoHost<EffectStereoStepLfo> host("LFO", 0.7f, 0, 50, 90, 0);
    Edit(host.lfo);
    TavuProtocolMessage::EffectStereoStepLfo message;
    host.lfo.Store(message);
    // Refers into the message, so the message must outlive it and not be changed meanwhile.
    const auto& base = message.lfo_stereo_params().lfo_mono_params().lfo_base_params();
    EXPECT_FLOAT_EQ(base.lfo_speed_params().lfo_speed_hz().value(), 3.25f);
    EXPECT_EQ(base.lfo_speed_params().lfo_sync().value(), TavuProtocolMessage::BPMParameter::SYNC_SWITCH_BPM);
    EXPECT_FLOAT_EQ(base.lfo_speed_params().lfo_bpm().value(), 133.5f);
    // The list runs from short to long and the stored numbers from long to short, so index 3 is
    // stored as 9 - 3 = 6.
    EXPECT_EQ(base.lfo_speed_params().lfo_base_note().value(), 9 - 3) << "stored the other way round";
    EXPECT_FLOAT_EQ(base.lfo_speed_params().lfo_times().value(), 5.0f);
    EXPECT_EQ(base.lfo_type().value(), TavuProtocolMessage::EffectOwnLfo::LFOTYPE_COMMON_1);
    EXPECT_FLOAT_EQ(base.common_lfo_phase().value(), -45.0f);
    EXPECT_EQ(message.lfo_stereo_params().lfo_mono_params().lfo_waveform().value(),
              TavuProtocolMessage::EffectOwnLfo::WAVEFORM_STEP_SIN);
    EXPECT_FLOAT_EQ(message.lfo_stereo_params().lfo_phase_right_degree().value(), -120.0f);
    EXPECT_FLOAT_EQ(message.lfo_stereo_params().lfo_phase_left_degree().value(), 30.0f);
    EXPECT_FLOAT_EQ(message.lfo_step_speed_hz().value(), 12.5f);
    // The step note is reversed in the same way: Edit chose index 8, and 9 - 8 = 1.
    EXPECT_EQ(message.lfo_step_basenote().value(), 1);
    EXPECT_EQ(message.lfo_step_type().value(), TavuProtocolMessage::EffectOwnLfo::LFOTYPE_COMMON_2);
}

TEST(EffectOwnLfoStorageTest, MissingMessagesRecallStoredZero)
{
    LfoHost<EffectStereoLfo> host("LFO", 1.0f, 1, -50, 180, 0);
    EffectStereoLfo& lfo = host.lfo;
    // Moves these parameters away from zero first, so the values checked below must come from the
    // recall.
    Set(lfo.GetTempoSyncParameter(), 2);
    Set(lfo.GetBaseNoteParameter(), 2);
    Set(lfo.GetTypeParameter(), 2);
    Set(lfo.GetPhaseOffsetParameter(), 90);

    // Reading a sub-message that is not set yields its default instance, so every number arrives
    // as 0 and goes through the normal conversion and clipping.
    lfo.Recall(TavuProtocolMessage::EffectStereoLfo());
    EXPECT_EQ(lfo.GetFrequencyParameter().GetInt(), 20) << "0 Hz clipped to 0.02 Hz";
    EXPECT_EQ(lfo.GetBPMParameter().GetInt(), 4000) << "0 clipped to 40.00";
    EXPECT_EQ(lfo.GetTimesParameter().GetInt(), 1) << "0 clipped to x1";
    EXPECT_EQ(lfo.GetTempoSyncParameter().GetInt(), 0) << "Off";
    EXPECT_EQ(lfo.GetBaseNoteParameter().GetInt(), 9) << "stored 0 is the whole note";
    EXPECT_EQ(lfo.GetTypeParameter().GetInt(), 0);
    EXPECT_EQ(lfo.GetPhaseOffsetParameter().GetInt(), 0);
    EXPECT_EQ(lfo.GetWaveformParameter().GetInt(), 0);
    EXPECT_EQ(lfo.GetShapeParameter().GetInt(), 0);
    EXPECT_EQ(lfo.GetPhaseRightParameter().GetInt(), 0);
    // The reactions ran: an individual LFO at a frequency.
    EXPECT_TRUE(lfo.GetFrequencyParameter().IsEnabled());
    // The phase offset applies to the common LFOs, so it is disabled once the type returns to 0.
    EXPECT_FALSE(lfo.GetPhaseOffsetParameter().IsEnabled());

    // Only the speed sub-message missing.
    TavuProtocolMessage::EffectLfoBase base;
    // The phase is present but the speed message is not: -180 must arrive while the speed values
    // still fall to their clipped zeros.
    base.mutable_common_lfo_phase()->set_value(-180.0f);
    LfoHost<EffectLfoBase> other("LFO", 5.0f);
    other.lfo.Recall(base);
    EXPECT_EQ(other.lfo.GetFrequencyParameter().GetInt(), 20);
    EXPECT_EQ(other.lfo.GetBaseNoteParameter().GetInt(), 9);
    EXPECT_EQ(other.lfo.GetPhaseOffsetParameter().GetInt(), -180);
}

TEST(EffectOwnLfoStorageTest, HostileNumbersRecallFiniteClippedValues)
{
    LfoHost<EffectStereoStepLfo> host("LFO", 0.5f, 0, 50, 180, 0);
    EffectStereoStepLfo& lfo = host.lfo;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        // One number is written to the frequency, the phase and the step multiplier, and each
        // clips it to its own range.
        float stored;
        int frequency; // thousandths of a hertz
        int phase;     // degrees
    };
    // Infinities and huge values must land on the nearer limit: 1e30 gives 20000 and 180, -1e30
    // gives 20 and -180. Converting such floats to int before clipping would be undefined in C++.
    for (const Case& c : {Case{std::numeric_limits<float>::quiet_NaN(), 20, 0}, Case{inf, 20000, 180},
                          Case{-inf, 20, -180}, Case{1e30f, 20000, 180}, Case{-1e30f, 20, -180}})
    {
        SCOPED_TRACE(c.stored);
        TavuProtocolMessage::EffectStereoStepLfo message;
        auto* base =
            message.mutable_lfo_stereo_params()->mutable_lfo_mono_params()->mutable_lfo_base_params();
        base->mutable_lfo_speed_params()->mutable_lfo_speed_hz()->set_value(c.stored);
        base->mutable_common_lfo_phase()->set_value(c.stored);
        message.mutable_lfo_step_times()->set_value(c.stored);
        // The same LFO is used for all cases, so each recall also has to replace the limits left
        // by the one before.
        lfo.Recall(message);
        const int frequency = lfo.GetFrequencyParameter().GetInt();
        const int phase = lfo.GetPhaseOffsetParameter().GetInt();
        // The multiplier has no expected value in the table and is checked only against its range
        // of 1 to 32.
        const int times = lfo.GetStepTimesParameter().GetInt();
        EXPECT_GE(frequency, 20);
        EXPECT_LE(frequency, 20000);
        EXPECT_GE(phase, -180);
        EXPECT_LE(phase, 180);
        EXPECT_GE(times, 1);
        EXPECT_LE(times, 32);
        // NaN has no nearer limit, so only the range checks above apply to it and its table values
        // go unused.
        if (!std::isnan(c.stored))
        {
            EXPECT_EQ(frequency, c.frequency);
            EXPECT_EQ(phase, c.phase);
        }
    }

    // Waveform and type numbers beyond the schema fall back; none indexes a
    // table.
    for (int stored : {9, 42, -3, INT32_MAX, INT32_MIN})
    {
        SCOPED_TRACE(stored);
        // Non-zero settings come first, so a 0 afterwards shows that the recall fell back and did
        // not merely leave the old value.
        Set(lfo.GetWaveformParameter(), 3);
        Set(lfo.GetTypeParameter(), 2);
        TavuProtocolMessage::EffectStereoStepLfo message;
        auto* mono = message.mutable_lfo_stereo_params()->mutable_lfo_mono_params();
        mono->mutable_lfo_waveform()->set_value(stored);
        mono->mutable_lfo_base_params()->mutable_lfo_type()->set_value(stored);
        message.mutable_lfo_step_type()->set_value(stored);
        mono->mutable_lfo_base_params()->mutable_lfo_speed_params()->mutable_lfo_base_note()->set_value(
            stored);
        mono->mutable_lfo_base_params()->mutable_lfo_speed_params()->mutable_lfo_sync()->set_value(stored);
        lfo.Recall(message);
        EXPECT_EQ(lfo.GetWaveformParameter().GetInt(), 0);
        EXPECT_EQ(lfo.GetTypeParameter().GetInt(), 0);
        EXPECT_EQ(lfo.GetStepTypeParameter().GetInt(), 0);
        // An unknown number gives index 0, whereas a stored 0 is valid and gives index 9.
        EXPECT_EQ(lfo.GetBaseNoteParameter().GetInt(), 0) << "the note-length list's fallback";
        EXPECT_EQ(lfo.GetTempoSyncParameter().GetInt(), 0);
        EffectStereoStepLfoAudioRateParams block{};
        // Processing after the recall checks that the fallback reaches the audio block too:
        // waveform 0 must give a full-scale triangle word.
        lfo.ProcessSubRate(&host.data, &block);
        EXPECT_EQ(block.stereo.mono.triangle, 0x7FFFFFFF);
    }

    // A waveform the schema names but the two-waveform list does not offer.
    LfoHost<EffectMonoralLfo> mono("LFO", 1.0f, 0, 0);
    TavuProtocolMessage::EffectMonoralLfo message;
    message.mutable_lfo_waveform()->set_value(TavuProtocolMessage::EffectOwnLfo::WAVEFORM_RANDOM);
    mono.lfo.Recall(message);
    EXPECT_GE(mono.lfo.GetWaveformParameter().GetInt(), 0);
    EXPECT_LE(mono.lfo.GetWaveformParameter().GetInt(), 1);
}

#ifdef QUORVANE_PROTOC
// The input comes from protoc rather than from Store, so an error made alike in Store and Recall
// cannot cancel out.
TEST(EffectOwnLfoStorageTest, AHandWrittenMessageRecallsExactlyWhatItNames)
{
    const std::string text = R"(
lfo_stereo_params {
  lfo_mono_params {
    lfo_base_params {
      lfo_speed_params {
        lfo_speed_hz { value: 2.5 }
        lfo_sync { value: 1 }
        lfo_bpm { value: 98.76 }
        lfo_base_note { value: 3 }
        lfo_times { value: 4 }
      }
      lfo_type { value: 2 }
      common_lfo_phase { value: -60 }
    }
    lfo_waveform { value: 4 }
    lfo_shape_percent { value: 35 }
  }
  lfo_phase_right_degree { value: 135 }
  lfo_phase_left_degree { value: -10 }
}
lfo_step_speed_hz { value: 31.25 }
lfo_step_basenote { value: 0 }
lfo_step_times { value: 12 }
lfo_step_type { value: 1 }
common_lfo_step_phase { value: 179 }
)";
    const std::string bytes = Testing::RunProtoc("--encode=TavuProtocolMessage.EffectStereoStepLfo "
                                                 "SubRate/Components/EffectOwnLfo/EffectOwnStepLfo.proto",
                                                 text);
    TavuProtocolMessage::EffectStereoStepLfo message;
    // The test stops if parsing fails, because the checks below would otherwise report only the
    // effects of a broken message.
    ASSERT_TRUE(message.ParseFromString(bytes));
    LfoHost<EffectStereoStepLfo> host("LFO", 0.5f, 0, 50, 180, 0);
    EffectStereoStepLfo& lfo = host.lfo;
    lfo.Recall(message);
    EXPECT_EQ(lfo.GetFrequencyParameter().GetInt(), 2500);
    EXPECT_EQ(lfo.GetTempoSyncParameter().GetInt(), 1);
    // 98.76 has no exact float form, so the conversion to hundredths must still arrive at 9876.
    EXPECT_EQ(lfo.GetBPMParameter().GetInt(), 9876);
    EXPECT_EQ(lfo.GetBaseNoteParameter().GetInt(), 6) << "stored 3 is \"1/4\"";
    EXPECT_EQ(lfo.GetTimesParameter().GetInt(), 4);
    EXPECT_EQ(lfo.GetTypeParameter().GetInt(), 2);
    EXPECT_EQ(lfo.GetPhaseOffsetParameter().GetInt(), -60);
    EXPECT_EQ(lfo.GetWaveformParameter().GetInt(), 4);
    EXPECT_EQ(lfo.GetShapeParameter().GetInt(), 35);
    EXPECT_EQ(lfo.GetPhaseRightParameter().GetInt(), 135);
    EXPECT_EQ(lfo.GetPhaseLeftParameter().GetInt(), -10);
    EXPECT_EQ(lfo.GetStepFrequencyParameter().GetInt(), 31250);
    // The stored 0 is the whole note here as well: 9 - 0 = 9.
    EXPECT_EQ(lfo.GetStepBaseNoteParameter().GetInt(), 9);
    EXPECT_EQ(lfo.GetStepTimesParameter().GetInt(), 12);
    EXPECT_EQ(lfo.GetStepTypeParameter().GetInt(), 1);
    EXPECT_EQ(lfo.GetStepPhaseOffsetParameter().GetInt(), 179);

    // And what the LFO stores decodes back to the same text.
    TavuProtocolMessage::EffectStereoStepLfo stored;
    lfo.Store(stored);
    const std::string decoded = Testing::RunProtoc("--decode=TavuProtocolMessage.EffectStereoStepLfo "
                                                   "SubRate/Components/EffectOwnLfo/EffectOwnStepLfo.proto",
                                                   stored.SerializeAsString());
    // The indentation is part of the match: five nested messages give the ten spaces before
    // "value".
    EXPECT_NE(decoded.find("lfo_speed_hz {\n          value: 2.5"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("common_lfo_step_phase {\n  value: 179"), std::string::npos) << decoded;
}
#endif

} // namespace
} // namespace Quorvane
