/*
 * Drives an RQ1AmpCabinet without a patch, giving it a state, a record and a cabinet byte owned by
 * the fixture. SetUp binds all three, Process runs one tick, and the tests read the results from
 * the record and its effect block. The second test sends the parameters through a message and
 * back.
 */
#include "SubRate/Components/RQ1AmpCabinet/RQ1AmpCabinet.h"

#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvane
{
namespace
{
void SetAmpValue(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

class RQ1AmpCabinetTest : public ::testing::Test
{
  protected:
    // The record's algorithm index is looked up among the registered algorithms, so registration
    // has to come before the first tick.
    static void SetUpTestSuite() { EffectAlgorithmRegistration::RegisterAll(); }

    void SetUp() override
    {
        // Initialize resets the switch state but not the cabinet pointer, so routing can follow
        // it. The state then points at the fixture's byte, and tests change the cabinet by plain
        // assignment.
        amp.Initialize(nullptr, &state, &record);
        state.InitializeRouting(&cabinetType);
    }
    void Process() { amp.ProcessSubRate(nullptr, &state, &record, nullptr); }
    const EPAmpCabinetAudioRateParams& Block() const
    {
        // The record keeps its effect parameters as raw block storage; this view fits only while
        // the amp and cabinet effect is the one writing it.
        return *reinterpret_cast<const EPAmpCabinetAudioRateParams*>(record.block);
    }

    RQ1AmpCabinet amp{nullptr, "Amp/Cabinet"};
    RQ1AmpCabinetSubRateParams state;
    EffectSlotAudioRateParams record{};
    uint8_t cabinetType = 0;
};

TEST_F(RQ1AmpCabinetTest, TheRecordIsWetOnlyItsEnableIsTheSwitchAndItsCabinetThePatchsByte)
{
    EXPECT_FALSE(amp.HasEnableParameter());
    EXPECT_FALSE(amp.HasWetDryParameter());
    EXPECT_EQ(record.activationCounter, 1u);
    EXPECT_EQ(record.blockSize, 8);
    Process();
    EXPECT_EQ(record.enabled, 0) << "\"Enable\" off while the stage is active";
    EXPECT_EQ(record.algorithmIndex,
              EffectAlgorithmManager::GetInstance().GetRegistryIndex(EffectAlgorithmType{25}));
    // The mix is fixed at full wet in Q31 with no dry signal, even while the switch is off.
    EXPECT_EQ(Block().wetGain, 0x7FFFFFFF);
    EXPECT_EQ(Block().dryGain, 0);

    SetAmpValue(amp.GetEnable(), 1);
    cabinetType = 3;
    Process();
    EXPECT_EQ(record.enabled, 1);
    // One change, from off to on. The earlier tick with the switch off did not count.
    EXPECT_EQ(record.enableChangeCounter, 1u);
    EXPECT_EQ(Block().cabinetType, 3);
    // Drive picks the table row directly, 0 to 100. Column 0 is the drive gain and column 2 the
    // output level. Cabinet 3 here and cabinet 2 below read the same table.
    EXPECT_EQ(Block().driveGain, EffectEPAmpCabinetBase::kDriveTable[0][0]);
    SetAmpValue(amp.GetDrive(), 100);
    cabinetType = 2;
    // Both the parameter and the byte changed since the last tick, and a single tick must pick up
    // the two together.
    Process();
    EXPECT_EQ(Block().cabinetType, 2);
    EXPECT_EQ(Block().driveGain, EffectEPAmpCabinetBase::kDriveTable[100][0]);
    EXPECT_EQ(Block().outputLevel, EffectEPAmpCabinetBase::kDriveTable[100][2]);
}

TEST_F(RQ1AmpCabinetTest, DriveAndTheSwitchRoundTripAndAStoredCabinetIsIgnored)
{
    SetAmpValue(amp.GetDrive(), 47);
    SetAmpValue(amp.GetEnable(), 1);
    SetAmpValue(amp.GetEnableModulationMode(), 1);
    TavuProtocolMessage::RQ1AmpCabinet message;
    amp.Store(message);
    EXPECT_TRUE(message.ep_amp_cabinet_effect().has_common());
    EXPECT_FALSE(message.ep_amp_cabinet_effect().has_cabinet_type());
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.RQ1AmpCabinet",
                                                       "SubRate/Components/RQ1AmpCabinet/RQ1AmpCabinet.proto",
                                                       message.SerializeAsString());
    EXPECT_NE(text.find("drive {"), std::string::npos) << text;
    EXPECT_NE(text.find("enable {"), std::string::npos) << text;

    // Store leaves the cabinet type out, so it is put in by hand. The copy must ignore it, which
    // shows when storing the copy again still yields no such field.
    message.mutable_ep_amp_cabinet_effect()->mutable_cabinet_type()->set_value(3);
    RQ1AmpCabinet copy(nullptr, "Amp/Cabinet");
    copy.Recall(message);
    EXPECT_EQ(copy.GetDrive().GetInt(), 47);
    EXPECT_EQ(copy.GetEnable().GetInt(), 1);
    EXPECT_EQ(copy.GetEnableModulationMode().GetInt(), 1);
    TavuProtocolMessage::RQ1AmpCabinet again;
    copy.Store(again);
    EXPECT_FALSE(again.ep_amp_cabinet_effect().has_cabinet_type());

    // Recalling an empty message over 47 and 1 must bring both back to 0, so absent fields
    // overwrite earlier values.
    copy.Recall(TavuProtocolMessage::RQ1AmpCabinet{});
    EXPECT_EQ(copy.GetDrive().GetInt(), 0);
    EXPECT_EQ(copy.GetEnable().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
