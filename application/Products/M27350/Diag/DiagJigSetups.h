#pragma once

#include <cstdint>

namespace Quorvane::M27350::Diag
{
// The receive state of the jig's port.
struct SMidiCtrl
{
    uint8_t rxState;
    uint8_t rxCount;
    uint8_t rxLength;
    uint8_t rxBuffer[160];
};

// The whole length of a message by its status byte, status included.
int MidiCtrl_GetFixedMessageSize(unsigned char status);
} // namespace Quorvane::M27350::Diag

// The switch tests: set-up, the switch to release, the lamp that asks for it.
#define QUORVANE_DIAG_SWITCH_TESTS(X)                                                                        \
    X(SetupValuveDriveSwTest, 4, 14)                                                                         \
    X(SetupTouchSwTest, 43, 233)                                                                             \
    X(SetupOctDownSwTest, 6, 16)                                                                             \
    X(SetupOctUpSwTest, 5, 15)                                                                               \
    X(SetupUpperLowerSwTest, 14, 28)                                                                         \
    X(SetupSplitSwTest, 15, 27)                                                                              \
    X(SetupOrganTypeTestTw3, 13, 22)                                                                         \
    X(SetupOrganTypeTestJex, 13, 23)                                                                         \
    X(SetupOrganTypeTestCompact, 13, 24)                                                                     \
    X(SetupPercussionSwTest, 16, 26)                                                                         \
    X(SetupVibChoSwTest, 17, 25)                                                                             \
    X(SetupRotarySwTest, 18, 29)                                                                             \
    X(SetupControlSwTestOrgan, 28, 21)                                                                       \
    X(SetupControlSwTestKeyLayer, 28, 20)                                                                    \
    X(SetupControlSwTestEq, 28, 19)                                                                          \
    X(SetupTransposeExitSwTest, 29, 18)                                                                      \
    X(SetupWriteSwTest, 30, 17)                                                                              \
    X(SetupBankUpSwTestA, 31, 10)                                                                            \
    X(SetupBankUpSwTestB, 31, 11)                                                                            \
    X(SetupBankDownSwTestC, 32, 12)                                                                          \
    X(SetupBankDownSwTestD, 32, 13)                                                                          \
    X(SetupScene1SwTest, 33, 6)                                                                              \
    X(SetupScene2SwTest, 34, 7)                                                                              \
    X(SetupScene3SwTest, 35, 8)                                                                              \
    X(SetupScene4SwTest, 36, 9)                                                                              \
    X(SetupOrganSectionSwTest, 7, 4)                                                                         \
    X(SetupEpSectionSwTest, 8, 3)                                                                            \
    X(SetupApSectionSwTest, 9, 2)                                                                            \
    X(SetupKeyLayerSectionSwTest, 10, 5)                                                                     \
    X(SetupEpTypeTestTine, 21, 34)                                                                           \
    X(SetupEpTypeTestReed, 21, 35)                                                                           \
    X(SetupEpTypeTestFM, 21, 36)                                                                             \
    X(SetupApTypeTestGrand, 24, 37)                                                                          \
    X(SetupApTypeTestUpright, 24, 38)                                                                        \
    X(SetupApTypeTestEgrand, 24, 39)                                                                         \
    X(SetupKeyLayerTypeTestKey, 27, 40)                                                                      \
    X(SetupKeyLayerTypeTestBrass, 27, 41)                                                                    \
    X(SetupKeyLayerTypeTestStrings, 27, 42)                                                                  \
    X(SetupKeyLayerTypeTestLead, 27, 43)                                                                     \
    X(SetupKeyLayerTypeTestSynth, 27, 44)                                                                    \
    X(SetupKeyLayerTypeTestOther, 27, 45)                                                                    \
    X(SetupEffectTypeTestChorus, 37, 46)                                                                     \
    X(SetupEffectTypeTestPhaser, 37, 47)                                                                     \
    X(SetupEffectTypeTestFlanger, 37, 48)                                                                    \
    X(SetupEffectTypeTestComp, 37, 49)                                                                       \
    X(SetupEffectTypeTestDrive, 37, 50)                                                                      \
    X(SetupEffectTypeTestWah, 37, 51)                                                                        \
    X(SetupEffectSwTest, 38, 32)                                                                             \
    X(SetupDelaySwTest, 39, 31)                                                                              \
    X(SetupReverbSwTest, 40, 33)                                                                             \
    X(SetupEqSwTest, 41, 30)                                                                                 \
    X(SetupTapSwTest, 42, 52)

// The level tests (fill every 100 ms) and digit tests (chase every 150 ms):
// set-up, cycle procedure, exit, the exit's switch.
#define QUORVANE_DIAG_LEVEL_TESTS(X)                                                                         \
    X(SetupOrganLevelLedTest, OrganLevelLedCycleProc, OrganLevelLedTest, 11)                                 \
    X(SetupEpLevelLedTest, EpLevelLedCycleProc, EpLevelLedTest, 19)                                          \
    X(SetupApLevelLedTest, ApLevelLedCycleProc, ApLevelLedTest, 22)                                          \
    X(SetupKeyLayerLevelLedTest, KeyLayerLevelLedCycleProc, KeyLayerLevelLedTest, 25)
#define QUORVANE_DIAG_DIGIT_TESTS(X)                                                                         \
    X(SetupOrganVariationTest, OrganVariationTestCycleProc, OrganVariationTestAllOff, 12)                    \
    X(SetupEpVariationTest, EpVariationTestCycleProc, EpVariationTestAllOff, 20)                             \
    X(SetupApVariationTest, ApVariationTestCycleProc, ApVariationTestAllOff, 23)                             \
    X(SetupKeyLayerVariationTest, KeyLayerVariationTestCycleProc, KeyLayerVariationTestAllOff, 26)

// The output and tube tests: set-up, then controllers 0, 1, 2, 3 and 7, then
// the extra change (controller, value; controller 255 for none).
#define QUORVANE_DIAG_AUDIO_TESTS(X)                                                                         \
    X(SetupAudioMaxLevelTest, 1, 1, 2, 0, 1, 255, 0)                                                         \
    X(SetupAudioXTalkLTest, 0, 1, 2, 0, 1, 255, 0)                                                           \
    X(SetupAudioXTalkRTest, 1, 0, 2, 0, 1, 255, 0)                                                           \
    X(SetupAudioNoiseTest, 0, 0, 0, 0, 1, 255, 0)                                                            \
    X(SetupAudioFRes997Test, 1, 1, 1, 0, 1, 255, 0)                                                          \
    X(SetupAudioFRes100Test, 1, 1, 1, 1, 1, 255, 0)                                                          \
    X(SetupAudioFRes20kTest, 1, 1, 1, 2, 1, 255, 0)                                                          \
    X(SetupAudioDacMute, 1, 1, 2, 0, 1, 4, 0)                                                                \
    X(SetupAudioResetTest, 1, 1, 2, 0, 1, 5, 0)                                                              \
    X(SetupAudioMuteTest, 1, 1, 2, 0, 1, 6, 0)                                                               \
    X(SetupAudioNtubeTest1, 1, 1, 3, 0, 0, 255, 0)                                                           \
    X(SetupAudioNtubeTest2, 1, 1, 2, 0, 0, 255, 0)                                                           \
    X(SetupAudioNtubeTest3, 1, 1, 4, 0, 0, 255, 0)                                                           \
    X(SetupAudioNtubeTest4, 1, 1, 4, 1, 0, 255, 0)                                                           \
    X(SetupAudioNtubeTest5, 1, 1, 4, 2, 0, 255, 0)

// The remaining set-ups of the jig protocol, the lamp tests and the audio mode.
#define QUORVANE_DIAG_JIG_SETUPS(X)                                                                          \
    X(SetupMidiTest)                                                                                         \
    X(SetupAudioTestInt)                                                                                     \
    X(SetupAllLedOnTest)                                                                                     \
    X(SetupLogoLedTest)                                                                                      \
    X(SetupJexLogoLedTest)                                                                                   \
    X(SetupWaitAudioTest)
