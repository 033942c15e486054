/*
 * Holds two lists of set-up names as macros that take another macro, X, and apply it to each name
 * in turn, so the user of a list decides what a name becomes. DiagPendingTests.cpp passes in a
 * macro that writes a member function body, once for the internal list and once for the external
 * one. Nothing is generated until a list is expanded. Since each entry then becomes a definition,
 * a name may stand only once across both lists, and it must be declared in PanelEventHandler as a
 * member taking one bool.
 */
#pragma once

// The test set-ups that the later test groups supply. Until a set-up is
// written, an internal one holds the internal run (so it never spins) and an
// external one installs nothing, which leaves every control raising its
// wrong-control error. A set-up leaves these lists when it is written.
#define QUORVANE_DIAG_PENDING_INTERNAL_SETUPS(X)                                                             \
    X(SetupVersionTest)                                                                                      \
    X(SetupEmmcCidTest)                                                                                      \
    X(SetupEmmcSidTest)                                                                                      \
    X(SetupLpddrTest)                                                                                        \
    X(SetupJackCpuTest)                                                                                      \
    X(SetupKeyScanCpuTest)                                                                                   \
    X(SetupPanelCpuTest)                                                                                     \
    X(SetupSensorCpuTest)                                                                                    \
    X(SetupUsbTest)                                                                                          \
    X(SetupUsbOvercurrentTest)

// X is applied with no separator between entries, so it has to expand to something complete, such
// as a whole function definition. The nine sensor tests need a name each because DiagCallSetup
// hands a set-up nothing but a bool, which cannot say which sensor is meant. An empty set-up
// leaves the SwError, AdError and KeyError entries that SetupExtTest has just put in the tables.
// The operator can still step past such a test with the two octave switches, because SwitchRelease
// handles that pair before it looks in the switch table.
#define QUORVANE_DIAG_PENDING_EXTERNAL_SETUPS(X)                                                             \
    X(SetupValveDriveKnobTest)                                                                               \
    X(SetupTouchKnobTest)                                                                                    \
    X(SetupOrganLevelKnobTest)                                                                               \
    X(SetupEpLevelKnobTest)                                                                                  \
    X(SetupApLevelKnobTest)                                                                                  \
    X(SetupKeyLayerLevelKnobTest)                                                                            \
    X(SetupEffectLevelKnobTest)                                                                              \
    X(SetupDelayLevelKnobTest)                                                                               \
    X(SetupReverbLevelKnobTest)                                                                              \
    X(SetupSensorTest0)                                                                                      \
    X(SetupSensorTest1)                                                                                      \
    X(SetupSensorTest2)                                                                                      \
    X(SetupSensorTest3)                                                                                      \
    X(SetupSensorTest4)                                                                                      \
    X(SetupSensorTest5)                                                                                      \
    X(SetupSensorTest6)                                                                                      \
    X(SetupSensorTest7)                                                                                      \
    X(SetupSensorTest8)                                                                                      \
    X(SetupBendLeverTest)                                                                                    \
    X(SetupControlPedalTest)                                                                                 \
    X(SetupRotorSpeedPedalTest)                                                                              \
    X(SetupDamplerPedalTest)                                                                                 \
    X(SetupKeyboardTestVaruduzu)                                                                             \
    X(SetupKeyboardTestRJ)                                                                                   \
    X(SetupPowerOffTest)                                                                                     \
    X(SetupPowerOffTestFinish)
