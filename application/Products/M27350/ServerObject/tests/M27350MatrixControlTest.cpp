// The touch-bar matrix of the product's root object: what the bars bind to,
// the view type, the sensor positions and the calibration records as the
// panel device sees them through the real panel driver.
#include "application/Products/M27350/ServerObject/M27350MatrixControl.h"

#include "Engine/SystemPreferences.h"
#include "Object/ObjectDirectory.h"
#include "Object/UndoManager.h"
#include "Parameter/ParameterDescriptor.h"
#include "ServerObject/Components/Controllers/M27350SensorCalibrationData.pb.h"
#include "UI/PanelDriver/Event/SensorCalibrationEvent.pb.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/TavuHbxDriver.h"
#include "UI/PanelDriver/tests/PanelDriverTestSupport.h"
#include "application/Products/M27350/ServerObject/M27350MainOutput.h"
#include "application/Products/M27350/ServerObject/M27350RootObject.h"
#include "application/Products/M27350/ServerObject/Sections/M27350KeyLayerSection.h"
#include "application/Products/M27350/ServerObject/Sections/M27350OrganSection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Quorvane::M27350
{
namespace
{
// A matrix of the same root whose equaliser is a main output of the test's.
class MatrixWithOutput : public MatrixControl
{
  public:
    MatrixWithOutput(RootObject* root, MainOutput* output) : MatrixControl(root), mOutput(output) {}

  protected:
    // The base class reaches its equaliser through this virtual, so overriding it is enough to
    // give the equaliser target bands to bind to.
    MainOutput* GetMainOutput() const override { return mOutput; }

  private:
    // Borrowed, not owned: a test declares the output before the matrix, so that the matrix is
    // destroyed first.
    MainOutput* mOutput;
};

// One record as parsed from the driver's byte stream: an 8-byte header, of which bytes 3, 6 and 7
// are kept, and a payload that is empty except for code 24. What p6 and p7 hold depends on the
// code: for 31 they are bar and position, for 23 p7 is the requested line, for 24 it is the
// record's index.
struct PanelRecord
{
    int code;
    int p6;
    int p7;
    std::string payload;
};

// Runs a real driver against a simulated panel device. Changes to the root object come out as
// bytes at the peer, which Records() cuts into records. Bytes the peer sends travel the other way,
// through the driver and the event manager to the matrix.
class MatrixControlTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The peer has to exist before the driver opens, and it accepts the connection afterwards.
        // The driver is registered before the manager starts, and the root is built last, when the
        // panel path is already up.
        peer = std::make_unique<Testing::PanelDevicePeer>();
        driver = std::make_unique<TavuHbxDriver>(nullptr, &preferences, nullptr);
        ASSERT_TRUE(driver->Open());
        ASSERT_TRUE(peer->Accept());
        manager = PanelEventManager::GetInstance();
        manager->RegisterDriver(driver.get(), false);
        manager->Start();
        root = std::make_unique<RootObject>();
        // User changes find their undo history and their objects by path from here.
        tree.AddChildObject(root.get());
        previousDirectory = ObjectDirectory::GetEngineDirectory();
        ObjectDirectory::SetEngineDirectory(&directory);
        // Points into the root, so it is valid until TearDown resets the root.
        matrix = &root->GetMatrixControl();
        // Throws away what building the root wrote to the panel, so that a test starts with an
        // empty stream.
        Records();
    }
    // Takes things down roughly in reverse: the root goes while the manager and driver still
    // exist, then the manager stops before its driver is unregistered, closed and destroyed.
    void TearDown() override
    {
        // The object server's, which later tests resolve their paths through.
        ObjectDirectory::SetEngineDirectory(previousDirectory);
        tree.RemoveChildObject(tree.GetIndexOfChildObject(root.get()), 1, false);
        root.reset();
        manager->Stop();
        manager->UnregisterDriver(driver.get());
        driver->Close();
        driver.reset();
        peer.reset();
    }
    // The records the driver wrote since the last call.
    std::vector<PanelRecord> Records()
    {
        // The driver does its pending work in RunJob, which the test calls by hand. Without this
        // call, records still waiting in the driver would not be at the peer yet.
        driver->RunJob();
        pending.insert(pending.end(), received.begin(), received.end());
        received.clear();
        const std::vector<uint8_t> got = peer->Receive();
        pending.insert(pending.end(), got.begin(), got.end());
        std::vector<PanelRecord> records;
        std::size_t at = 0;
        // Cuts complete records off the front. With 80 bytes pending, a code 31 record takes 8 and
        // a code 24 record the remaining 72. With 79 bytes the second one is incomplete and stays
        // for the next call.
        while (pending.size() - at >= 8)
        {
            const int code = pending[at + 3];
            const std::size_t payload = code == 24 ? 64 : 0;
            if (pending.size() - at < 8 + payload)
                break;
            records.push_back({code, pending[at + 6], pending[at + 7],
                               std::string(pending.begin() + static_cast<long>(at) + 8,
                                           pending.begin() + static_cast<long>(at + 8 + payload))});
            at += 8 + payload;
        }
        // Erases just the parsed bytes; the start of an incomplete record is kept in pending.
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(at));
        return records;
    }
    // Waits for a record of `code` that sets bar `bar` to `position` and
    // gives the bar's last position seen (-1 for none).
    int WaitForBarPosition(int code, int bar, int position)
    {
        // Positions are single bytes, 0 to 255, so -1 cannot be mistaken for one.
        int last = -1;
        // The 30 seconds limit a failing run; a passing one leaves the loop as soon as the
        // position is seen.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (last != position && std::chrono::steady_clock::now() < deadline)
        {
            // Reading consumes the stream, so records of other codes or bars are lost to later
            // checks. Within one batch the last position counts: 191 followed by 100 gives 100,
            // and the wait goes on.
            for (const PanelRecord& record : Records())
                if (record.code == code && record.p6 == bar)
                    last = record.p7;
            if (last != position)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return last;
    }
    // Waits for `count` records of `code` to have been written.
    std::vector<PanelRecord> WaitForCode(int code, std::size_t count = 1)
    {
        // May return more than `count` when several arrive in one batch, and fewer after the
        // deadline, so callers check the size. Records of other codes are dropped on the way.
        std::vector<PanelRecord> found;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (found.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            for (const PanelRecord& record : Records())
                if (record.code == code)
                    found.push_back(record);
            if (found.size() < count)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return found;
    }
    // Takes one look without waiting, which suits checks that nothing was sent. It also empties
    // the stream, other codes included.
    std::vector<PanelRecord> Codes(int code)
    {
        std::vector<PanelRecord> found;
        for (const PanelRecord& record : Records())
            if (record.code == code)
                found.push_back(record);
        return found;
    }
    // The default change type stands for a change by the program; a test passes ChangeTypeUser
    // where it wants a touch with its undo entry.
    static void Set(Object& parameter, int value, Object::ChangeType change = Object::ChangeTypeInternal)
    {
        parameter.SetValue(ParameterValue(value), change, false);
    }
    // Lets the "Front Panel" thread deliver what the driver read.
    void SendEvent(const std::vector<uint8_t>& bytes)
    {
        // The bytes must be at the driver before RunJob, which reads them. Delivery to the matrix
        // happens later on another thread, so callers have to wait for the effect.
        peer->Send(bytes);
        driver->RunJob();
    }

    Quorvane::SystemPreferences preferences;
    // Declared before the directory, which keeps its address.
    ServerObject tree{""};
    RootObjectDirectory directory{&tree};
    ObjectDirectory* previousDirectory = nullptr;
    std::unique_ptr<Testing::PanelDevicePeer> peer;
    std::unique_ptr<TavuHbxDriver> driver;
    PanelEventManager* manager = nullptr;
    std::unique_ptr<RootObject> root;
    MatrixControl* matrix = nullptr;
    // Bytes received but not yet parsed, carried from one Records() call to the next.
    std::vector<uint8_t> pending;
    std::vector<uint8_t> received;
};

TEST_F(MatrixControlTest, TheTargetBindsTheBarsAndWithoutAMainOutputTheEqualiserBarsAreOff)
{
    // No target has been set yet, so this also shows that the bars start out bound to the organ's
    // drawbars.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(matrix->GetBarTarget(i), &root->GetOrgan().GetDrawbar(i)) << i;
    EXPECT_STREQ(root->GetOrgan().GetDrawbar(8).GetName(), "Drawbar 9");
    // Set before the target changes, so that the comparison below shows the bar taking over a
    // value its new target already had.
    Set(root->GetKeyLayer().GetBar(2), 40);
    matrix->SetTarget(MatrixControl::TargetKeyLayer);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(matrix->GetBarTarget(i), &root->GetKeyLayer().GetBar(i)) << i;
    EXPECT_EQ(matrix->GetMatrixViewType().GetInt(), MatrixControl::ViewKeyLayer);
    const ParameterDescriptor* bar = matrix->GetBar(2).GetParameterDescriptor();
    const ParameterDescriptor* target = root->GetKeyLayer().GetBar(2).GetParameterDescriptor();
    // Bar and target have different ranges, so a value crosses between them as a control position:
    // 40 becomes a position on the target's scale, and that position becomes a value on the bar's.
    EXPECT_EQ(matrix->GetBar(2).GetInt(), bar->TransformControlPositionToValue(
                                                 target->TransformValueToControlPosition(ParameterValue(40)))
                                              .GetInt32());

    // The root's own matrix has no main output here, so the equaliser target leaves its bars
    // without a partner: null target, disabled, value 0.
    matrix->SetTarget(MatrixControl::TargetEQ);
    EXPECT_EQ(matrix->GetMatrixViewType().GetInt(), MatrixControl::ViewEQ);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(matrix->GetBarTarget(i), nullptr) << i;
        EXPECT_FALSE(matrix->GetBar(i).IsEnabled()) << i;
        EXPECT_EQ(matrix->GetBar(i).GetInt(), 0) << i;
    }
    // 7 is not a known target. Had it fallen back to the organ, bar 0 would have a drawbar again
    // instead of null.
    matrix->SetTarget(7);
    EXPECT_EQ(matrix->GetBarTarget(0), nullptr) << "another value keeps the targets";

    MainOutput output;
    MatrixWithOutput withOutput(root.get(), &output);
    // This matrix is made by the test rather than by the root, so the test initialises it before
    // choosing a target.
    withOutput.Initialize();
    withOutput.SetTarget(MatrixControl::TargetEQ);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(withOutput.GetBarTarget(i), &output.GetMasterEQ().GetBand(i)) << i;
        EXPECT_EQ(withOutput.GetBar(i).IsEnabled(), output.GetMasterEQ().GetBand(i).IsEnabled()) << i;
    }
}

TEST_F(MatrixControlTest, TheViewTypeFollowsTheOrgansTypeManualAndPercussion)
{
    OrganSection& organ = root->GetOrgan();
    struct Case
    {
        int type;
        int upperLower;
        int percussion;
        int view;
    };
    // In these rows a type gives two neighbouring views: twice the type for manual 0, one more for
    // another manual. Type 1 with manual 1 gives 3, and manual 2 gives the same view as manual 1
    // for type 0.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{0, 1, 0, 1}, Case{0, 2, 0, 1}, Case{1, 0, 0, 2},
                          Case{1, 1, 0, 3}, Case{2, 0, 1, 4}, Case{2, 1, 0, 5}})
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.upperLower << " " << c.percussion);
        Set(organ.GetUpperLower(), c.upperLower);
        Set(organ.GetPercussion(), c.percussion);
        Set(organ.GetCategory(), c.type);
        matrix->UpdateMatrixViewType(); // not waiting for the timer
        EXPECT_EQ(matrix->GetMatrixViewType().GetInt(), c.view);
    }
}

TEST_F(MatrixControlTest, SensorPositionsReachThePanelOnlyWhenTheyChange)
{
    // 25 is a quarter of the drawbar's range. The bar runs to 10000 and so shows 2500, while the
    // inverted sensor position is 255 * (1 - 0.25) = 191.25, cut to 191.
    Set(root->GetOrgan().GetDrawbar(0), 25);
    // A drawbar runs upside down in tonewheel view.
    EXPECT_EQ(WaitForBarPosition(31, 0, 191), 191);
    EXPECT_EQ(matrix->GetBar(0).GetInt(), 2500);
    // Tries both ways to a repeat, setting the same value and recalling the bar directly. Neither
    // may write a record.
    Set(root->GetOrgan().GetDrawbar(0), 25);
    matrix->RecallMatrixBarValue(0);
    EXPECT_TRUE(Codes(31).empty()) << "unchanged: not sent again";

    MainOutput output;
    MatrixWithOutput withOutput(root.get(), &output);
    withOutput.Initialize();
    withOutput.SetTarget(MatrixControl::TargetEQ);
    // Discards what changing the target sent, so that the wait below sees the band's own change.
    Records();
    IntParameter& band = output.GetMasterEQ().GetBand(3);
    // The band is set by position, which keeps the expected number independent of its range: 0.25
    // * 255 = 63.75, cut to 63.
    band.SetValue(band.GetParameterDescriptor()->TransformControlPositionToValue(0.25f),
                  Object::ChangeTypeInternal, false);
    EXPECT_EQ(WaitForBarPosition(31, 3, 63), 63) << "EQ bars run upright";
}

TEST_F(MatrixControlTest, ATouchedBarWritesItsTargetAndIsNotRecalledFromIt)
{
    matrix->SetTarget(MatrixControl::TargetKeyLayer);
    IntParameter& target = root->GetKeyLayer().GetBar(4);
    EXPECT_FALSE(matrix->GetBar(4).IsEnabled()) << "an unbound key/layer bar";
    target.SetEnabled(true);
    EXPECT_TRUE(matrix->GetBar(4).IsEnabled()) << "the bar follows its target";
    // Empties the stream first, so that a code 31 record found after the touch could come from the
    // touch alone.
    Records();
    // Earlier tests in the process may have filled the history, which then
    // drops its oldest entry for each new one.
    UndoManager::defaultInstance.ClearUndoHistory();
    const int undoSteps = UndoManager::defaultInstance.GetNumTransactions();
    // ChangeTypeUser makes this a touch: the bar writes its target, and the change goes into the
    // undo history.
    Set(matrix->GetBar(4), 3333, Object::ChangeTypeUser);
    EXPECT_EQ(UndoManager::defaultInstance.GetNumTransactions(), undoSteps + 1)
        << "the touch and the target's write are one entry";
    // The same route by hand: the bar's value to a position, and the position to a value on the
    // target's scale.
    const ParameterValue expected = target.GetParameterDescriptor()->TransformControlPositionToValue(
        matrix->GetBar(4).GetParameterDescriptor()->TransformValueToControlPosition(ParameterValue(3333)));
    EXPECT_EQ(target.GetInt(), expected.GetInt32());
    EXPECT_EQ(matrix->GetBar(4).GetInt(), 3333) << "the write's own notice recalls nothing";
    EXPECT_TRUE(Codes(31).empty()) << "the panel knows where the touch is";
    // Key/layer bars run upright: 0.3333 * 255 is just under 85 and is cut to 84. An inverted bar
    // would give about 170.
    EXPECT_EQ(matrix->GetLastSensorPosition(4), static_cast<int>(0.3333f * 255.0f));
}

TEST_F(MatrixControlTest, CalibrationRunsWithThePanelAndKeepsWholeRecords)
{
    BoolParameter& enable = matrix->GetEnableSensorCalibration();
    BoolParameter& request = matrix->GetRequestSensorCalibrationData();
    // Switching calibration on sends one code 22 record. Both parameters then stay disabled until
    // the transfer that follows has ended.
    Set(enable, 1);
    EXPECT_EQ(WaitForCode(22).size(), 1u);
    EXPECT_FALSE(enable.IsEnabled());
    EXPECT_FALSE(request.IsEnabled());
    SendEvent(Testing::EventRecord(14, 0, 0, 0, 0));
    for (int line = 0; line < 9; ++line)
    {
        SCOPED_TRACE(line);
        const std::vector<PanelRecord> asked = WaitForCode(23);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].p7, line);
        if (line == 4)
        {
            // The driver reads whole 64-byte records; a shorter one reaching
            // the matrix any other way is dropped.
            TavuProtocolMessage::SensorCalibrationEvent shorter;
            shorter.set_type(TavuProtocolMessage::SensorCalibrationEvent::TYPE_PARAMETER);
            shorter.set_parameter(std::string(10, 'e'));
            matrix->HandleSensorCalibrationEvent(shorter);
            continue;
        }
        std::vector<uint8_t> event = Testing::EventRecord(15, 0, 0, 0, static_cast<uint8_t>(line));
        event.insert(event.end(), 64, static_cast<uint8_t>('a' + line));
        SendEvent(event);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // -1 means no transfer is running. The parameters are enabled separately from that, hence the
    // second wait, which shares this deadline.
    while (matrix->GetCalibrationLine() != -1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    while (!enable.IsEnabled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(enable.IsEnabled());
    EXPECT_TRUE(request.IsEnabled());
    EXPECT_EQ(enable.GetInt(), 0);
    for (int bar = 0; bar < 9; ++bar)
        EXPECT_EQ(matrix->GetRecord(bar),
                  bar == 4 ? std::string() : std::string(64, static_cast<char>('a' + bar)))
            << bar;

    // A stray record outside a transfer asks for nothing.
    std::vector<uint8_t> stray = Testing::EventRecord(15, 0, 0, 0, 0);
    // Filled with 'z' so that overwriting bar 0's 'a' record would be noticed at the end.
    stray.insert(stray.end(), 64, 'z');
    SendEvent(stray);
    SendEvent(Testing::EventRecord(16, 0, 0, 0, 3));
    // An absence cannot be waited for, so the events get a fixed time to arrive before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Codes(23).empty());
    EXPECT_EQ(matrix->GetRecord(0), std::string(64, 'a'));

    // A request while one runs starts nothing.
    Set(request, 1);
    EXPECT_EQ(WaitForCode(23).size(), 1u);
    // Going through 0 makes the second 1 a real change. The first request is still unanswered at
    // this point, so the transfer is still running.
    Set(request, 0);
    Set(request, 1);
    EXPECT_TRUE(Codes(23).empty());
}

TEST_F(MatrixControlTest, RecalledRecordsOfSixtyFourBytesGoToThePanel)
{
    TavuProtocolMessage::M27350::SensorCalibrationData data;
    for (int i = 0; i < 5; ++i)
        data.add_data(std::string(64, static_cast<char>('0' + i)));
    // One byte short of a full record: it is neither sent nor kept, as the empty entry 5 below
    // shows.
    data.add_data(std::string(63, 'x'));
    matrix->RecallSensorCalibrationData(data);
    const std::vector<PanelRecord> sent = WaitForCode(24, 5);
    ASSERT_EQ(sent.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(sent[i].p7, i);
        EXPECT_EQ(sent[i].payload, std::string(64, static_cast<char>('0' + i)));
    }
    // Leaves time for a sixth record to turn up before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Codes(24).empty()) << "exactly five";
    TavuProtocolMessage::M27350::SensorCalibrationData stored;
    matrix->StoreSensorCalibrationData(stored);
    // Storing writes an entry for all nine bars, with an empty string where no valid record is
    // held, so an index stays tied to its bar.
    ASSERT_EQ(stored.data_size(), 9);
    EXPECT_EQ(stored.data(4), std::string(64, '4'));
    EXPECT_EQ(stored.data(5), "");
}
} // namespace
} // namespace Quorvane::M27350
