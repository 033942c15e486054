// The dynamics control on a sounding performance: its aux track 7 is
// prepared and followed on the engine's sub-rate thread, paced by the DSP
// stand-in's real-time ticks.
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Dynamics.h"

#include "Bank/AuxTrack.h"
#include "Engine/DebugSettings.h"
#include "Engine/SystemPreferences.h"
#include "ProductBase/SectionElements/Sections/tests/SectionPerformanceFixture.h"
#include "SubRate/Fx/EffectAlgorithm.h"

#include <gtest/gtest.h>

namespace Quorvane::M27350
{
namespace
{
using SectionTest::SectionPerformanceTest;

// Fixture with a fixed starting point: bias 3, dynamics 0 and the dynamics preference off. A test
// first calls MakeCurrent and then MakeDynamics, since the control looks for its track in the
// performance that is current at that time.
class M27350DynamicsTest : public SectionPerformanceTest
{
  protected:
    void SetUp() override
    {
        EffectAlgorithmRegistration::RegisterAll();
        SectionPerformanceTest::SetUp();
        preferences = engine->GetSystemPreferences();
        ASSERT_NE(preferences, nullptr);
        // As the product widens it, so that every index the limits allow is kept.
        preferences->SetUseExtraDynamicsTable(true);
        // Set before any Dynamics exists: the control takes this 3 as its "Center Bias" when it is
        // constructed, and the bias expectations below are worked out from it.
        Set(Bias(), 3, Object::ChangeTypeInternal);
        Set(preferences->GetDynamics(), 0, Object::ChangeTypeInternal);
        Set(preferences->GetEnableDynamics(), 0, Object::ChangeTypeInternal);
    }
    // The server is handed a plain pointer to the control, so the control leaves the tree before
    // it is destroyed, and both happen while the engine of the base fixture is still up. A test
    // that never called MakeDynamics skips this part.
    void TearDown() override
    {
        if (dynamics)
        {
            QDMServer::GetInstance()->RemoveChildObject(
                QDMServer::GetInstance()->GetIndexOfChildObject(dynamics.get()), 1, false);
            dynamics.reset();
        }
        SectionPerformanceTest::TearDown();
    }
    // A stored performance of the given track types, each aux track with
    // `slots` insert slots, becomes current.
    Performance* MakeCurrent(const std::vector<TrackType>& types, int slots)
    {
        return MakeCurrentWithInserts("Dynamics", types, slots);
    }
    // Hung below the object server, as below the product's root.
    void MakeDynamics()
    {
        dynamics = std::make_unique<Dynamics>();
        QDMServer::GetInstance()->AddChildObject(dynamics.get());
        dynamics->UpdateTrackList();
        OnSubRate([] {});
    }
    // Null when the track at this index is not an aux track. The callers use the result unchecked,
    // so they ask only for indices they created with type A.
    AuxTrack* Aux(Performance* performance, int index)
    {
        return dynamic_cast<AuxTrack*>(TrackOf(performance, index));
    }
    // The type parameter holds an index into the registry, not the algorithm's type number, so
    // expected type numbers are translated here before they are compared with GetInt().
    static int RegistryIndex(int type)
    {
        return EffectAlgorithmManager::GetInstance().GetRegistryIndex(static_cast<EffectAlgorithmType>(type));
    }
    // Sets a value and then passes an empty job through the sub-rate thread, because that is where
    // the control follows changes; the checks after a Set rely on that pass. The default is a
    // user's change, while preparation and changes made on the track's side pass
    // ChangeTypeInternal.
    void Set(Object& parameter, int value, Object::ChangeType change = Object::ChangeTypeUser)
    {
        parameter.SetValue(ParameterValue(value), change, false);
        OnSubRate([] {});
    }
    IntParameter& Bias()
    {
        return engine->GetSystemPreferences()->GetDebugSettings().GetKeyContactIntervalBias();
    }
    Object& Child(const char* name) { return *dynamics->GetMutableChildObject(name); }
    // A missing exciter gives -9999, which is no expected value in any test, so a check fails with
    // a readable number instead of dereferencing null. The name itself must exist, as the child is
    // not checked.
    int Exciter(const char* name)
    {
        EffectBase* exciter = dynamics->GetExciterEnhancer();
        return exciter != nullptr ? exciter->GetMutableChildObject(name)->GetValue().GetInt32() : -9999;
    }

    SystemPreferences* preferences = nullptr;
    std::unique_ptr<Dynamics> dynamics;
};

// Short names that let a type list read as the layout of the eight tracks. The last entry is track
// 7, the one that decides whether the control finds a track.
constexpr TrackType I = TrackTypeInstrument;
constexpr TrackType A = TrackTypeAux;

// Starts with no insert slots at all, so the control has to create the slot, choose the exciter
// and route the track by itself. Track 6 is also an aux track and shows that the preparation stops
// at track 7.
TEST_F(M27350DynamicsTest, AnAuxTrackSevenIsPreparedWithTheExciterOnAuxBusZero)
{
    Performance* performance = MakeCurrent({I, I, I, I, A, A, A, A}, 0);
    MakeDynamics();
    AuxTrack* track = Aux(performance, 7);
    ASSERT_EQ(dynamics->GetTrack(), track);
    InsertEffectGroup& slots = track->GetEffectRack().GetInsertEffects();
    ASSERT_EQ(slots.GetNumChildObjects(), 1) << "the missing slot is made";
    DynamicInsertEffect* slot = slots.GetChild(0);
    EXPECT_EQ(slot->GetTypeParameter().GetInt(), RegistryIndex(27));
    // The same slot seen in its stored form, which is a different number from the registry index
    // checked above.
    EXPECT_EQ(slot->GetTypeParameter().GetValueForStorage().GetInt32(), Dynamics::kExciterStoredType);
    ASSERT_NE(dynamics->GetExciterEnhancer(), nullptr);
    EXPECT_EQ(
        static_cast<int>(dynamics->GetExciterEnhancer()->GetEffectAlgorithm()->GetEffectAlgorithmType()), 27);
    EXPECT_EQ(Exciter("Low EQ Freq"), 0);
    EXPECT_EQ(Exciter("High EQ Freq"), 1);
    OutputBusSelector& bus = track->GetOutput().GetBus();
    EXPECT_EQ(bus.GetInt(), bus.GetFlatSignalIndex({3, 0, 0})) << "aux bus 0";
    EXPECT_EQ(dynamics->GetTrack(), track);
    EXPECT_EQ(Aux(performance, 6)->GetEffectRack().GetInsertEffects().GetNumChildObjects(), 0)
        << "only the dynamics track";
}

// Bias runs linearly from the center to the maximum for positive amounts and to the minimum for
// negative ones. With 1, 3 and 9, amount 50 gives 3 + 6 / 2 = 6 and -50 gives 3 - 2 / 2 = 2. The
// dynamics index has its own slope per side: 6 at 100 and 3 at 50, but -14 at -100 and -7 at -50.
TEST_F(M27350DynamicsTest, TheAmountMovesTheTableTheBiasAndTheExciter)
{
    MakeCurrent({I, I, I, I, A, A, A, A}, 1);
    MakeDynamics();
    ASSERT_NE(dynamics->GetExciterEnhancer(), nullptr);
    Set(Child("Min Bias"), 1, Object::ChangeTypeInternal);
    Set(Child("Max Bias"), 9, Object::ChangeTypeInternal);
    EXPECT_EQ(Child("Center Bias").GetValue().GetInt32(), 3) << "the bias at construction";
    struct Case
    {
        int amount, dynamics, blend, lowGain, highGain, bias;
    };
    // The order matters, as each case starts from what the one before left. After -100 the small
    // amount -1 has to bring both gains back to 0, and its share of the index and of the bias is
    // too small to move either.
    const Case cases[] = {
        {100, 6, 90, 0, 10, 9}, {50, 3, 53, 0, 0, 6}, {-100, -14, 0, -50, -135, 1},
        {-1, 0, 0, 0, 0, 3},    {0, 0, 0, 0, 0, 3},   {-50, -7, 0, -12, -59, 2},
    };
    for (const Case& c : cases)
    {
        Set(dynamics->GetAmount(), c.amount);
        EXPECT_EQ(preferences->GetDynamics().GetInt(), c.dynamics) << c.amount;
        EXPECT_EQ(Exciter("Blend"), c.blend) << c.amount;
        EXPECT_EQ(Exciter("Low EQ Gain"), c.lowGain) << c.amount;
        EXPECT_EQ(Exciter("High EQ Gain"), c.highGain) << c.amount;
        EXPECT_EQ(Bias().GetInt(), c.bias) << c.amount;
    }
    Set(dynamics->GetAmount(), 250);
    EXPECT_EQ(dynamics->GetAmount().GetInt(), 100) << "a client's value beyond the range is clipped";
}

TEST_F(M27350DynamicsTest, EnableSwitchesThePreferenceAndTheExciterAndATrackSwitchedOffTurnsItOff)
{
    Performance* performance = MakeCurrent({I, I, I, I, A, A, A, A}, 1);
    MakeDynamics();
    AuxTrack* track = Aux(performance, 7);
    EffectBase* exciter = dynamics->GetExciterEnhancer();
    ASSERT_NE(exciter, nullptr);
    Set(dynamics->GetEnable(), 1);
    OnSubRate([] {});
    EXPECT_EQ(preferences->GetEnableDynamics().GetInt(), 1);
    EXPECT_EQ(exciter->GetEnableParameter().GetInt(), 1);
    EXPECT_EQ(track->GetEnable().GetInt(), 1);

    // While the control is on, a disabled track switches the control off: Enable falls to 0, the
    // preference and the exciter follow, and the track itself returns to 1. The second round below
    // finds Enable at 0 already, so there the track keeps its 0.
    Set(track->GetEnable(), 0, Object::ChangeTypeInternal);
    OnSubRate([] {});
    EXPECT_EQ(dynamics->GetEnable().GetInt(), 0) << "switched off from the track";
    EXPECT_EQ(preferences->GetEnableDynamics().GetInt(), 0);
    EXPECT_EQ(exciter->GetEnableParameter().GetInt(), 0);
    EXPECT_EQ(track->GetEnable().GetInt(), 1) << "the track is enabled again";

    // Switched off already: the track may be disabled.
    Set(track->GetEnable(), 0, Object::ChangeTypeInternal);
    OnSubRate([] {});
    EXPECT_EQ(track->GetEnable().GetInt(), 0);
}

// Track 7 is an instrument here, so there is no track to prepare and no exciter to follow. The
// amount still has to reach the preferences: 100 gives index 6 and the full maximum bias of 8.
TEST_F(M27350DynamicsTest, WithoutAnAuxTrackSevenOnlyThePreferencesMove)
{
    Performance* performance = MakeCurrent({I, I, I, I, A, A, A, I}, 1);
    MakeDynamics();
    EXPECT_EQ(dynamics->GetTrack(), nullptr);
    EXPECT_EQ(dynamics->GetExciterEnhancer(), nullptr);
    Set(Child("Max Bias"), 8, Object::ChangeTypeInternal);
    Set(dynamics->GetAmount(), 100);
    Set(dynamics->GetEnable(), 1);
    OnSubRate([] {});
    EXPECT_EQ(preferences->GetDynamics().GetInt(), 6);
    EXPECT_EQ(Bias().GetInt(), 8);
    EXPECT_EQ(preferences->GetEnableDynamics().GetInt(), 1);
    EXPECT_EQ(Aux(performance, 6)->GetEffectRack().GetInsertEffects().GetNumChildObjects(), 1)
        << "the other aux tracks are left alone";
    // The slot was made by MakeCurrent, and type 0 shows that no exciter was put into it.
    EXPECT_EQ(
        Aux(performance, 6)->GetEffectRack().GetInsertEffects().GetChild(0)->GetTypeParameter().GetInt(), 0);
}
} // namespace
} // namespace Quorvane::M27350
