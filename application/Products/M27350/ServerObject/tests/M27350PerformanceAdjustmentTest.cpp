/*
 * Checks how the product reshapes a performance's track list, and what it writes into a
 * performance message bound for a sound list bundle. The performance tests share one path: put the
 * track list in a known state, run AdjustPerformanceSettings, then read types, names and bus names
 * back by track index. Instruments belong in slots 0 to 3 and auxiliaries in 4 to 7, so an index
 * alone tells which role is being tested. The last test works on a plain protobuf message and does
 * not use the fixture.
 */
#include "application/Products/M27350/ServerObject/M27350Product.h"

#include "Bank/AuxTrack.h"
#include "Bank/Performance.h"
#include "Bank/Performance.pb.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "SubRate/Components/Modulator/DynamicModulator.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"
#include "core/Engine/tests/TempPlatformRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quorvane::M27350
{
namespace PerformanceAdjustmentTestImpl
{
class M27350PerformanceAdjustment : public Testing::PerformanceWithImageFixture
{
  protected:
    TrackList& Tracks() { return performance->GetTracks(); }
    // Tracks of these types, in order.
    void MakeTracks(const std::vector<int>& types)
    {
        // A failed ASSERT leaves only this helper, so the calling test would carry on with a wrong
        // track list. The types below are written from index 0 upward, which fits the request only
        // if the list was empty before the call.
        ASSERT_EQ(
            Tracks().CreateChildObjectsAt(-1, static_cast<int>(types.size()), Object::ChangeTypeInternal),
            static_cast<int>(types.size()));
        for (size_t i = 0; i < types.size(); ++i)
            Tracks()
                .GetChild(static_cast<int>(i))
                ->GetTypeParameter()
                .SetValue(ParameterValue(types[i]), Object::ChangeTypeInternal, true);
    }
    Track* TrackAt(int index) { return Tracks().GetChild(index)->GetTrack(); }
    std::string Output(int index) { return TrackAt(index)->GetOutput().GetBus().ValueToString(false); }
    std::string Send(int index, int send)
    {
        // A send that does not exist reads as "missing", so a comparison fails with a readable
        // text instead of following a null pointer.
        Track::OutputPath* path = TrackAt(index)->GetSends().GetChild(send);
        return path != nullptr ? path->GetBus().ValueToString(false) : "missing";
    }

    Product product;
};

TEST_F(M27350PerformanceAdjustment, AnEmptyPerformanceGetsTheWholeLayoutAndRouting)
{
    product.AdjustPerformanceSettings(performance.get());
    ASSERT_EQ(Tracks().GetNumChildObjects(), 8);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        DynamicTrack* slot = Tracks().GetChild(i);
        EXPECT_EQ(slot->GetTypeParameter().GetInt(), i < 4 ? TrackTypeInstrument : TrackTypeAux);
        EXPECT_EQ(slot->GetNameParameter().GetValue().GetString(), TrackRoleNames[i]);
        if (i >= 4)
        {
            auto* aux = dynamic_cast<AuxTrack*>(slot->GetTrack());
            ASSERT_NE(aux, nullptr);
            CommonModulatorList& modulators = aux->GetTrackModulators();
            // Stops the test here if modulators 0 and 1 are not there, since the loop below
            // dereferences both.
            ASSERT_GE(modulators.GetNumChildObjects(), 2);
            const char* const names[] = {"Depth", "Control"};
            for (int m = 0; m < 2; ++m)
            {
                EXPECT_EQ(modulators.GetModulator(m)->GetTypeParameter().GetInt(),
                          ModulatorTypeNumberGenerator);
                EXPECT_EQ(modulators.GetModulator(m)->GetNameParameter().GetValue().GetString(), names[m]);
            }
        }
    }
    // Auxiliary positions count the auxiliary tracks after the sender.
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(Output(i), "Effect") << i;
    // Counted from track 4, the first auxiliary after it is track 5 and the second is track 6,
    // hence Delay and then Reverb.
    EXPECT_EQ(Send(4, 0), "Delay");
    EXPECT_EQ(Send(4, 1), "Reverb");
    // The bus name of the main output is not spelled out: track 4's own output serves as the
    // reference, and tracks 5 and 6 must match it.
    const std::string mainOut = Output(4);
    EXPECT_NE(mainOut, "Effect");
    EXPECT_EQ(Output(5), mainOut);
    EXPECT_EQ(Output(6), mainOut);

    // A second pass changes nothing.
    product.AdjustPerformanceSettings(performance.get());
    EXPECT_EQ(Tracks().GetNumChildObjects(), 8);
    // The first pass only had to give at least two modulators; exactly two here shows that neither
    // pass appended extras.
    EXPECT_EQ(dynamic_cast<AuxTrack*>(TrackAt(4))->GetTrackModulators().GetNumChildObjects(), 2);
    EXPECT_EQ(TrackAt(4)->GetSends().GetNumChildObjects(), 2);
}

TEST_F(M27350PerformanceAdjustment, ATrackOfAnotherTypeIsMovedDownNotReplaced)
{
    MakeTracks({TrackTypeInstrument, TrackTypeAux});
    // Kept only to compare addresses later: finding the same pointer at index 4 proves that the
    // track object itself moved from index 1 and was not built anew.
    Track* aux = TrackAt(1);
    product.AdjustPerformanceSettings(performance.get());
    ASSERT_EQ(Tracks().GetNumChildObjects(), 8);
    EXPECT_EQ(Tracks().GetChild(1)->GetTypeParameter().GetInt(), TrackTypeInstrument);
    EXPECT_EQ(Tracks().GetChild(1)->GetNameParameter().GetValue().GetString(), "E. Piano");
    EXPECT_EQ(TrackAt(4), aux) << "the auxiliary track became the first auxiliary track";
    EXPECT_EQ(Tracks().GetChild(4)->GetNameParameter().GetValue().GetString(), "Effect");
}

TEST_F(M27350PerformanceAdjustment, RoutingStopsAtATrackThatCannotBeEnabled)
{
    // A full list: the Off tracks at 2 and 5 stay, since nothing can be inserted.
    MakeTracks({TrackTypeInstrument, TrackTypeInstrument, TrackTypeOff, TrackTypeInstrument, TrackTypeAux,
                TrackTypeOff, TrackTypeAux, TrackTypeAux});
    // Muting track 6 gives it a bus that differs from track 7's, which the ASSERT below confirms.
    // Without that difference, an unchanged name at the end would say little about whether the
    // pass had rewritten the routing.
    TrackAt(6)->GetOutput().ResetToMute();
    const std::string before3 = Output(3);
    const std::string before6 = Output(6);
    ASSERT_NE(before6, Output(7));
    product.AdjustPerformanceSettings(performance.get());
    ASSERT_EQ(Tracks().GetNumChildObjects(), 8);
    // The Off track at 2 splits the instruments: 0 and 1 before it are routed to Effect, while 3
    // behind it is left as it was.
    EXPECT_EQ(Tracks().GetChild(2)->GetTypeParameter().GetInt(), TrackTypeOff);
    EXPECT_EQ(Output(0), "Effect");
    EXPECT_EQ(Output(1), "Effect");
    EXPECT_EQ(Send(4, 0), "Reverb") << "the next auxiliary track after the Off one";
    EXPECT_EQ(Output(3), before3) << "track 3 keeps its routing";
    EXPECT_EQ(Output(6), before6) << "without the delay track the reverb keeps its routing";
    EXPECT_NE(Output(4), Output(0));
}

TEST(M27350Product, BundledInstrumentProgramsNameTheirFirstTwoAssignables)
{
    TavuProtocolMessage::Performance performance;
    auto* instrument = performance.add_track()->mutable_instrument_track();
    for (int i = 0; i < 3; ++i)
        instrument->mutable_program()->mutable_macro_modifiers()->add_assignable()->set_name("mine");
    performance.add_track()->mutable_instrument_track();
    performance.add_track()->mutable_aux_track();
    // The input covers three situations: an instrument with three named assignables, an instrument
    // with no program at all, and an auxiliary track.
    Product().CleanUpPerformanceInSoundListBundle(performance);
    const auto& named = performance.track(0).instrument_track().program().macro_modifiers();
    ASSERT_EQ(named.assignable_size(), 3);
    EXPECT_EQ(named.assignable(0).name(), "Assignable 1");
    EXPECT_EQ(named.assignable(1).name(), "Assignable 2");
    EXPECT_EQ(named.assignable(2).name(), "mine");
    EXPECT_TRUE(performance.track(1).instrument_track().program().has_macro_modifiers())
        << "created when missing";
    // The macro message is created empty; it is not filled up with two assignables to carry the
    // names.
    EXPECT_EQ(performance.track(1).instrument_track().program().macro_modifiers().assignable_size(), 0);
    // Calling a mutable accessor on this track would have created an instrument message, so this
    // shows that the auxiliary track was passed over.
    EXPECT_FALSE(performance.track(2).has_instrument_track());
}
} // namespace PerformanceAdjustmentTestImpl
} // namespace Quorvane::M27350
