#pragma once

// The test set-ups that the later test groups supply. Until a set-up is
// written, an internal one holds the internal run (so it never spins) and an
// external one installs nothing, which leaves every control raising its
// wrong-control error. A set-up leaves these lists when it is written.
#define QUORVANE_DIAG_PENDING_INTERNAL_SETUPS(X)                                                             \
    X(SetupMidiTest)                                                                                         \
    X(SetupAudioTestInt)

#define QUORVANE_DIAG_PENDING_EXTERNAL_SETUPS(X)                                                             \
    X(SetupValuveDriveSwTest)                                                                                \
    X(SetupTouchSwTest)                                                                                      \
    X(SetupOctDownSwTest)                                                                                    \
    X(SetupOctUpSwTest)                                                                                      \
    X(SetupUpperLowerSwTest)                                                                                 \
    X(SetupSplitSwTest)                                                                                      \
    X(SetupOrganLevelLedTest)                                                                                \
    X(SetupOrganVariationTest)                                                                               \
    X(SetupOrganTypeTestTw3)                                                                                 \
    X(SetupOrganTypeTestJex)                                                                                 \
    X(SetupOrganTypeTestCompact)                                                                             \
    X(SetupPercussionSwTest)                                                                                 \
    X(SetupVibChoSwTest)                                                                                     \
    X(SetupRotarySwTest)                                                                                     \
    X(SetupControlSwTestOrgan)                                                                               \
    X(SetupControlSwTestKeyLayer)                                                                            \
    X(SetupControlSwTestEq)                                                                                  \
    X(SetupTransposeExitSwTest)                                                                              \
    X(SetupWriteSwTest)                                                                                      \
    X(SetupBankUpSwTestA)                                                                                    \
    X(SetupBankUpSwTestB)                                                                                    \
    X(SetupBankDownSwTestC)                                                                                  \
    X(SetupBankDownSwTestD)                                                                                  \
    X(SetupScene1SwTest)                                                                                     \
    X(SetupScene2SwTest)                                                                                     \
    X(SetupScene3SwTest)                                                                                     \
    X(SetupScene4SwTest)                                                                                     \
    X(SetupOrganSectionSwTest)                                                                               \
    X(SetupEpSectionSwTest)                                                                                  \
    X(SetupApSectionSwTest)                                                                                  \
    X(SetupKeyLayerSectionSwTest)                                                                            \
    X(SetupEpLevelLedTest)                                                                                   \
    X(SetupEpVariationTest)                                                                                  \
    X(SetupEpTypeTestTine)                                                                                   \
    X(SetupEpTypeTestReed)                                                                                   \
    X(SetupEpTypeTestFM)                                                                                     \
    X(SetupApLevelLedTest)                                                                                   \
    X(SetupApVariationTest)                                                                                  \
    X(SetupApTypeTestGrand)                                                                                  \
    X(SetupApTypeTestUpright)                                                                                \
    X(SetupApTypeTestEgrand)                                                                                 \
    X(SetupKeyLayerLevelLedTest)                                                                             \
    X(SetupKeyLayerVariationTest)                                                                            \
    X(SetupKeyLayerTypeTestKey)                                                                              \
    X(SetupKeyLayerTypeTestBrass)                                                                            \
    X(SetupKeyLayerTypeTestStrings)                                                                          \
    X(SetupKeyLayerTypeTestLead)                                                                             \
    X(SetupKeyLayerTypeTestSynth)                                                                            \
    X(SetupKeyLayerTypeTestOther)                                                                            \
    X(SetupEffectTypeTestChorus)                                                                             \
    X(SetupEffectTypeTestPhaser)                                                                             \
    X(SetupEffectTypeTestFlanger)                                                                            \
    X(SetupEffectTypeTestComp)                                                                               \
    X(SetupEffectTypeTestDrive)                                                                              \
    X(SetupEffectTypeTestWah)                                                                                \
    X(SetupEffectSwTest)                                                                                     \
    X(SetupDelaySwTest)                                                                                      \
    X(SetupReverbSwTest)                                                                                     \
    X(SetupEqSwTest)                                                                                         \
    X(SetupTapSwTest)                                                                                        \
    X(SetupAllLedOnTest)                                                                                     \
    X(SetupLogoLedTest)                                                                                      \
    X(SetupJexLogoLedTest)                                                                                   \
    X(SetupWaitAudioTest)                                                                                    \
    X(SetupAudioMaxLevelTest)                                                                                \
    X(SetupAudioXTalkLTest)                                                                                  \
    X(SetupAudioXTalkRTest)                                                                                  \
    X(SetupAudioNoiseTest)                                                                                   \
    X(SetupAudioFRes997Test)                                                                                 \
    X(SetupAudioFRes100Test)                                                                                 \
    X(SetupAudioFRes20kTest)                                                                                 \
    X(SetupAudioDacMute)                                                                                     \
    X(SetupAudioResetTest)                                                                                   \
    X(SetupAudioMuteTest)                                                                                    \
    X(SetupAudioNtubeTest1)                                                                                  \
    X(SetupAudioNtubeTest2)                                                                                  \
    X(SetupAudioNtubeTest3)                                                                                  \
    X(SetupAudioNtubeTest4)                                                                                  \
    X(SetupAudioNtubeTest5)
