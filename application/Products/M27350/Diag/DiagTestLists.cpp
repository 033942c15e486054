/*
 * Constant tables nest three deep: a sub-test pairs a label with a setup function, a main test
 * groups sub-tests under a number, and a desk is a list of main tests. The boot mode name picks a
 * pair of desks, internal at index 0 and external at index 1, and the accessors at the end read
 * that pair afresh on each call. A group index is a position in a desk's list, while a test number
 * is the value stored in the entry, and the two need not run in step. The lookup by number also
 * switches the shared control block to external mode, which decides the desk that later calls use.
 */
#include "PanelEventHandler.h"

#include <string>

#include "SystemServices/BootMode.h"

namespace Quorvane::M27350::Diag
{
namespace
{
using H = PanelEventHandler;

// Taking the array by reference lets N be deduced from the table itself, so a count follows its
// table when rows are added. A plain pointer would not match and fails to compile instead of
// giving a wrong size.
template <std::size_t N> constexpr int32_t DiagCount(const SubTest (&)[N])
{
    return static_cast<int32_t>(N);
}
template <std::size_t N> constexpr int32_t DiagCount(const MainTest (&)[N])
{
    return static_cast<int32_t>(N);
}

// Factory and RJ internal tests.
const SubTest kVersionTests[] = {{"Version Test", H::SetupVersionTest}};
const SubTest kEmmcTests[] = {{"eMMC CID", H::SetupEmmcCidTest}, {"eMMC SID", H::SetupEmmcSidTest}};
const SubTest kLpddrTests[] = {{"LPDDR Test", H::SetupLpddrTest}};
const SubTest kSubCpuTests[] = {{"Jack CPU", H::SetupJackCpuTest},
                                {"Key Scan CPU", H::SetupKeyScanCpuTest},
                                {"Panel CPU", H::SetupPanelCpuTest},
                                {"Sensor CPU", H::SetupSensorCpuTest}};
const SubTest kUsbTests[] = {{"USB", H::SetupUsbTest}};
const SubTest kMidiTests[] = {{"MIDI", H::SetupMidiTest}};
const SubTest kUsbLoadTests[] = {{"USB Load", H::SetupUsbOvercurrentTest}};
// The third value is the number used in reports and searches, and the position is the group index.
// Here the number is the index plus one, so eMMC is index 1 and number 2.
const MainTest kFactoryInternal[] = {
    {kVersionTests, DiagCount(kVersionTests), 1}, {kEmmcTests, DiagCount(kEmmcTests), 2},
    {kLpddrTests, DiagCount(kLpddrTests), 3},     {kSubCpuTests, DiagCount(kSubCpuTests), 4},
    {kUsbTests, DiagCount(kUsbTests), 5},         {kMidiTests, DiagCount(kMidiTests), 6},
    {kUsbLoadTests, DiagCount(kUsbLoadTests), 7}};

// The panel list, shared by the factory and panel external lists.
const SubTest kPanelTests[] = {
    {"SW Test", H::SetupValuveDriveSwTest},
    {"SW Test", H::SetupTouchSwTest},
    {"SW Test", H::SetupOctDownSwTest},
    {"SW Test", H::SetupOctUpSwTest},
    {"SW Test", H::SetupUpperLowerSwTest},
    {"SW Test", H::SetupSplitSwTest},
    {"LED Test", H::SetupOrganLevelLedTest},
    {"LED Test", H::SetupOrganVariationTest},
    {"SW Test", H::SetupOrganTypeTestTw3},
    {"SW Test", H::SetupOrganTypeTestJex},
    {"SW Test", H::SetupOrganTypeTestCompact},
    {"SW Test", H::SetupPercussionSwTest},
    {"SW Test", H::SetupVibChoSwTest},
    {"SW Test", H::SetupRotarySwTest},
    {"SW Test", H::SetupControlSwTestOrgan},
    {"SW Test", H::SetupControlSwTestKeyLayer},
    {"SW Test", H::SetupControlSwTestEq},
    {"SW Test", H::SetupTransposeExitSwTest},
    {"SW Test", H::SetupWriteSwTest},
    {"SW Test", H::SetupBankUpSwTestA},
    {"SW Test", H::SetupBankUpSwTestB},
    {"SW Test", H::SetupBankDownSwTestC},
    {"SW Test", H::SetupBankDownSwTestD},
    {"SW Test", H::SetupScene1SwTest},
    {"SW Test", H::SetupScene2SwTest},
    {"SW Test", H::SetupScene3SwTest},
    {"SW Test", H::SetupScene4SwTest},
    {"SW Test", H::SetupOrganSectionSwTest},
    {"SW Test", H::SetupEpSectionSwTest},
    {"SW Test", H::SetupApSectionSwTest},
    {"SW Test", H::SetupKeyLayerSectionSwTest},
    {"LED Test", H::SetupEpLevelLedTest},
    {"LED Test", H::SetupEpVariationTest},
    {"SW Test", H::SetupEpTypeTestTine},
    {"SW Test", H::SetupEpTypeTestReed},
    {"SW Test", H::SetupEpTypeTestFM},
    {"LED Test", H::SetupApLevelLedTest},
    {"LED Test", H::SetupApVariationTest},
    {"SW Test", H::SetupApTypeTestGrand},
    {"SW Test", H::SetupApTypeTestUpright},
    {"SW Test", H::SetupApTypeTestEgrand},
    {"LED Test", H::SetupKeyLayerLevelLedTest},
    {"LED Test", H::SetupKeyLayerVariationTest},
    {"SW Test", H::SetupKeyLayerTypeTestKey},
    {"SW Test", H::SetupKeyLayerTypeTestBrass},
    {"SW Test", H::SetupKeyLayerTypeTestStrings},
    {"SW Test", H::SetupKeyLayerTypeTestLead},
    {"SW Test", H::SetupKeyLayerTypeTestSynth},
    {"SW Test", H::SetupKeyLayerTypeTestOther},
    {"SW Test", H::SetupEffectTypeTestChorus},
    {"SW Test", H::SetupEffectTypeTestPhaser},
    {"SW Test", H::SetupEffectTypeTestFlanger},
    {"SW Test", H::SetupEffectTypeTestComp},
    {"SW Test", H::SetupEffectTypeTestDrive},
    {"SW Test", H::SetupEffectTypeTestWah},
    {"SW Test", H::SetupEffectSwTest},
    {"SW Test", H::SetupDelaySwTest},
    {"SW Test", H::SetupReverbSwTest},
    {"SW Test", H::SetupEqSwTest},
    {"SW Test", H::SetupTapSwTest},
    {"A/D Test", H::SetupValveDriveKnobTest},
    {"A/D Test", H::SetupTouchKnobTest},
    {"A/D Test", H::SetupOrganLevelKnobTest},
    {"A/D Test", H::SetupEpLevelKnobTest},
    {"A/D Test", H::SetupApLevelKnobTest},
    {"A/D Test", H::SetupKeyLayerLevelKnobTest},
    {"A/D Test", H::SetupEffectLevelKnobTest},
    {"A/D Test", H::SetupDelayLevelKnobTest},
    {"A/D Test", H::SetupReverbLevelKnobTest},
};
// Pins the row count at build time. The counts passed on are deduced from the table, so without
// this a row lost or added by accident would go through silently; a deliberate change must update
// the 69 too.
static_assert(sizeof(kPanelTests) / sizeof(kPanelTests[0]) == 69);

const SubTest kAllLedTests[] = {{"All LED Test", H::SetupAllLedOnTest}};
const SubTest kLampTests[] = {{"Tube LED Test", H::SetupLogoLedTest},
                              {"Logo LED Test", H::SetupJexLogoLedTest}};
// The nine rows share one label and differ only in their setup function, so the position in the
// table is what tells them apart. The same holds for the repeated labels in the panel and tube
// tables.
const SubTest kSensorTests[] = {{"Sensor Test", H::SetupSensorTest0}, {"Sensor Test", H::SetupSensorTest1},
                                {"Sensor Test", H::SetupSensorTest2}, {"Sensor Test", H::SetupSensorTest3},
                                {"Sensor Test", H::SetupSensorTest4}, {"Sensor Test", H::SetupSensorTest5},
                                {"Sensor Test", H::SetupSensorTest6}, {"Sensor Test", H::SetupSensorTest7},
                                {"Sensor Test", H::SetupSensorTest8}};
const SubTest kLeverTests[] = {{"LEVER Test", H::SetupBendLeverTest}};
const SubTest kPedalTests[] = {{"Pedal Test", H::SetupControlPedalTest},
                               {"Pedal Test", H::SetupRotorSpeedPedalTest},
                               {"Pedal Test", H::SetupDamplerPedalTest}};
const SubTest kAudioWaitTests[] = {{"Audio Wait", H::SetupWaitAudioTest}};
const SubTest kKeyboardTests[] = {{"Keyboard Test", H::SetupKeyboardTestVaruduzu}};
// Kept apart from the table above because the two external lists that use a keyboard test under
// number 8 need different setup functions.
const SubTest kKeyboardTestsRJ[] = {{"Keyboard Test", H::SetupKeyboardTestRJ}};
const SubTest kPowerOffTests[] = {{"Power Off Test", H::SetupPowerOffTest},
                                  {"Power Off Test2", H::SetupPowerOffTestFinish}};
// Numbers run from 1 to 9 without gaps, so kPanelTests at index 2 has number 3. The shorter list
// below reuses these numbers, so renumbering here means renumbering there.
const MainTest kFactoryExternal[] = {
    {kAllLedTests, DiagCount(kAllLedTests), 1},       {kLampTests, DiagCount(kLampTests), 2},
    {kPanelTests, DiagCount(kPanelTests), 3},         {kSensorTests, DiagCount(kSensorTests), 4},
    {kLeverTests, DiagCount(kLeverTests), 5},         {kPedalTests, DiagCount(kPedalTests), 6},
    {kAudioWaitTests, DiagCount(kAudioWaitTests), 7}, {kKeyboardTests, DiagCount(kKeyboardTests), 8},
    {kPowerOffTests, DiagCount(kPowerOffTests), 9}};

// Groups left out keep their numbers free instead of closing the gap: the numbers are 1, 2, 6, 7,
// 8, 9 at indexes 0 to 5. Number 6 is therefore found at index 2, and a search for 3 finds
// nothing. Never derive an index here by subtracting one from the number.
const MainTest kRJExternal[] = {
    {kAllLedTests, DiagCount(kAllLedTests), 1},         {kLampTests, DiagCount(kLampTests), 2},
    {kPedalTests, DiagCount(kPedalTests), 6},           {kAudioWaitTests, DiagCount(kAudioWaitTests), 7},
    {kKeyboardTestsRJ, DiagCount(kKeyboardTestsRJ), 8}, {kPowerOffTests, DiagCount(kPowerOffTests), 9}};

const SubTest kAudioInternalTests[] = {{"Audio Test", H::SetupAudioTestInt}};
const MainTest kAudioInternal[] = {{kAudioInternalTests, DiagCount(kAudioInternalTests), 1}};
const SubTest kAudioTests[] = {
    {"Max Level", H::SetupAudioMaxLevelTest},  {"X-Talk L", H::SetupAudioXTalkLTest},
    {"X-Talk R", H::SetupAudioXTalkRTest},     {"Noise", H::SetupAudioNoiseTest},
    {"f-Res 997Hz", H::SetupAudioFRes997Test}, {"f-Res 100Hz", H::SetupAudioFRes100Test},
    {"f-Res 20kHz", H::SetupAudioFRes20kTest}, {"DAC Mute", H::SetupAudioDacMute},
    {"Audio Reset", H::SetupAudioResetTest},   {"Mute", H::SetupAudioMuteTest}};
const MainTest kAudioExternal[] = {{kAudioTests, DiagCount(kAudioTests), 1},
                                   {kPowerOffTests, DiagCount(kPowerOffTests), 1}};

const SubTest kPanelInternalTests[] = {{"Panel Test", H::SetupPanelTestInt}};
const MainTest kPanelInternal[] = {{kPanelInternalTests, DiagCount(kPanelInternalTests), 1}};
const SubTest kTubeTests[] = {{"Max Level", H::SetupAudioNtubeTest1},
                              {"Max Level", H::SetupAudioNtubeTest2},
                              {"Max Level", H::SetupAudioNtubeTest3},
                              {"Max Level", H::SetupAudioNtubeTest4},
                              {"Max Level", H::SetupAudioNtubeTest5}};
// Numbers belong to the list and not to the sub-test table: kPanelTests is number 1 here but 3 in
// the factory list, and kLampTests is 5 here but 2 there. A number means something only together
// with the boot mode.
const MainTest kPanelExternal[] = {
    {kPanelTests, DiagCount(kPanelTests), 1},      {kSensorTests, DiagCount(kSensorTests), 2},
    {kLeverTests, DiagCount(kLeverTests), 3},      {kTubeTests, DiagCount(kTubeTests), 4},
    {kLampTests, DiagCount(kLampTests), 5},        {kKeyboardTests, DiagCount(kKeyboardTests), 6},
    {kPowerOffTests, DiagCount(kPowerOffTests), 7}};

// The order inside a pair is fixed: element 0 is internal and element 1 external. The accessors
// below index it with literal 0 and 1, so swapping the two would swap the modes.
const TestDesk kFactoryDesks[2] = {{kFactoryInternal, DiagCount(kFactoryInternal)},
                                   {kFactoryExternal, DiagCount(kFactoryExternal)}};
// Only the external desk differs from the factory pair; a change to kFactoryInternal reaches both
// modes.
const TestDesk kRJDesks[2] = {{kFactoryInternal, DiagCount(kFactoryInternal)},
                              {kRJExternal, DiagCount(kRJExternal)}};
const TestDesk kAudioDesks[2] = {{kAudioInternal, DiagCount(kAudioInternal)},
                                 {kAudioExternal, DiagCount(kAudioExternal)}};
const TestDesk kPanelDesks[2] = {{kPanelInternal, DiagCount(kPanelInternal)},
                                 {kPanelExternal, DiagCount(kPanelExternal)}};

// The pair of the boot mode, looked up every time.
const TestDesk* DiagDeskPair()
{
    const std::string mode = BootMode::GetBootModeName();
    if (mode == "factory-test-rj")
        return kRJDesks;
    if (mode == "audio-test")
        return kAudioDesks;
    if (mode == "panel-test")
        return kPanelDesks;
    // Every name not matched above lands here, so the result is never null and callers index it
    // without a check.
    return kFactoryDesks;
}
} // namespace

// Points at the first of two constant desks with static storage; the caller must not free it and
// may use indexes 0 and 1 only.
const TestDesk* PanelEventHandler::GetTestDeskPair()
{
    return DiagDeskPair();
}

const TestDesk* PanelEventHandler::GetTestDeskPtr()
{
    // Without a control block the internal desk is chosen, so the result is valid even before a
    // handler set exists. Any nonzero extTestMode counts as external.
    return &DiagDeskPair()[m_DiagCtrlPtr != nullptr && m_DiagCtrlPtr->extTestMode != 0 ? 1 : 0];
}

const SubTest* PanelEventHandler::GetExtTestTablePtr(int group)
{
    // Index 1 is taken whatever extTestMode says, so the external list can be read while an
    // internal test is current.
    const TestDesk& desk = DiagDeskPair()[1];
    // An index outside the list gives null. In the factory mode group 2 gives kPanelTests and
    // group 9, one past the end, gives null.
    return group >= 0 && group < desk.mainTestCount ? desk.mainTests[group].subTests : nullptr;
}

int PanelEventHandler::GetExtTestTableNum(int group)
{
    const TestDesk& desk = DiagDeskPair()[1];
    // Uses the same range check as GetExtTestTablePtr, so a null table goes with a count of 0 and
    // a loop over it does not run.
    return group >= 0 && group < desk.mainTestCount ? desk.mainTests[group].subTestCount : 0;
}

int PanelEventHandler::GetExtTestTableSize()
{
    return DiagDeskPair()[1].mainTestCount;
}

int PanelEventHandler::GetMainTestNo()
{
    const TestDesk* desk = GetTestDeskPtr();
    const int group = m_DiagCtrlPtr != nullptr ? m_DiagCtrlPtr->testGroup : 0;
    // Turns the current group into its stored number: with the RJ external desk, group 2 gives 6.
    // A group at or past the end gives 0, a number no list uses. With no control block the
    // internal desk and group 0 apply, which gives 1.
    return group < desk->mainTestCount ? desk->mainTests[group].number : 0;
}

// Finds a test number in the external desk and returns its group index, or -1 when the list lacks
// it. A hit needs a live control block, since it writes to it.
int PanelEventHandler::SearchMainTestNoIndex(unsigned char number)
{
    const TestDesk& desk = DiagDeskPair()[1];
    for (int group = 0; group < desk.mainTestCount; ++group)
    {
        if (desk.mainTests[group].number == number)
        {
            // Changes mode as part of the lookup, so GetTestDeskPtr then returns the desk the
            // index belongs to. A miss leaves the mode as it was.
            m_DiagCtrlPtr->extTestMode = 1;
            return group;
        }
    }
    return -1;
}
} // namespace Quorvane::M27350::Diag
