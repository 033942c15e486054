/*
 * Draws digits, letters, notes and test numbers on a six-digit seven-segment display, and steps
 * LEDs through the cycling tests. A drawing method picks a glyph row and hands it, with a digit's
 * first LED id, to Disp7seg1SegExec, which switches eight LEDs through SetLed. Drawing replaces
 * only the digits it addresses, so the others keep what they showed. The two cycle methods share
 * testStep in the control block, which must be zero when a cycle starts, and set cycleDone at its
 * end.
 */
#include "PanelEventHandler.h"

#include <algorithm>
#include <cstring>

#include "UI/PanelDriver/PanelEventManager.h"

namespace Quorvane::M27350::Diag
{
//                                                          a  b  c  d  e  f  g
const unsigned char PanelEventHandler::kHexGlyphs[16][7] = {{1, 1, 1, 1, 1, 1, 0},  // 0
                                                            {0, 1, 1, 0, 0, 0, 0},  // 1
                                                            {1, 1, 0, 1, 1, 0, 1},  // 2
                                                            {1, 1, 1, 1, 0, 0, 1},  // 3
                                                            {0, 1, 1, 0, 0, 1, 1},  // 4
                                                            {1, 0, 1, 1, 0, 1, 1},  // 5
                                                            {1, 0, 1, 1, 1, 1, 1},  // 6
                                                            {1, 1, 1, 0, 0, 0, 0},  // 7
                                                            {1, 1, 1, 1, 1, 1, 1},  // 8
                                                            {1, 1, 1, 1, 0, 1, 1},  // 9
                                                            {1, 1, 1, 0, 1, 1, 1},  // A
                                                            {0, 0, 1, 1, 1, 1, 1},  // B
                                                            {1, 0, 0, 1, 1, 1, 0},  // C
                                                            {0, 1, 1, 1, 1, 0, 1},  // D
                                                            {1, 0, 0, 1, 1, 1, 1},  // E
                                                            {1, 0, 0, 0, 1, 1, 1}}; // F

// The row is the capital letter minus 'A', so the order must stay alphabetical. Rows A to F hold
// the same shapes as hexadecimal digits A to F.
const unsigned char PanelEventHandler::kLetterGlyphs[26][7] = {{1, 1, 1, 0, 1, 1, 1},  // A
                                                               {0, 0, 1, 1, 1, 1, 1},  // B
                                                               {1, 0, 0, 1, 1, 1, 0},  // C
                                                               {0, 1, 1, 1, 1, 0, 1},  // D
                                                               {1, 0, 0, 1, 1, 1, 1},  // E
                                                               {1, 0, 0, 0, 1, 1, 1},  // F
                                                               {1, 0, 1, 1, 1, 1, 0},  // G
                                                               {0, 0, 1, 0, 1, 1, 1},  // H
                                                               {0, 0, 1, 0, 0, 0, 0},  // I
                                                               {0, 1, 1, 1, 1, 0, 0},  // J
                                                               {1, 0, 1, 0, 1, 1, 1},  // K
                                                               {0, 0, 0, 1, 1, 1, 0},  // L
                                                               {1, 1, 1, 0, 1, 1, 0},  // M
                                                               {0, 0, 1, 0, 1, 0, 1},  // N
                                                               {0, 0, 1, 1, 1, 0, 1},  // O
                                                               {1, 1, 0, 0, 1, 1, 1},  // P
                                                               {1, 1, 0, 1, 1, 1, 1},  // Q
                                                               {0, 0, 0, 0, 1, 0, 1},  // R
                                                               {0, 0, 1, 1, 0, 1, 1},  // S
                                                               {0, 0, 0, 1, 1, 1, 1},  // T
                                                               {0, 0, 1, 1, 1, 0, 0},  // U
                                                               {0, 1, 1, 1, 1, 1, 0},  // V
                                                               {0, 1, 1, 1, 1, 1, 1},  // W
                                                               {0, 1, 1, 0, 1, 1, 1},  // X
                                                               {0, 1, 1, 1, 0, 1, 1},  // Y
                                                               {1, 1, 0, 1, 1, 0, 0}}; // Z

// Seven segment columns are followed by one for the dot. A sharp repeats the row before it with
// the dot set, so C and C sharp differ only in the last column.
const unsigned char PanelEventHandler::kNoteGlyphs[12][8] = {{1, 0, 0, 1, 1, 1, 0, 0},  // C
                                                             {1, 0, 0, 1, 1, 1, 0, 1},  // C sharp
                                                             {0, 1, 1, 1, 1, 0, 1, 0},  // D
                                                             {0, 1, 1, 1, 1, 0, 1, 1},  // D sharp
                                                             {1, 0, 0, 1, 1, 1, 1, 0},  // E
                                                             {1, 0, 0, 0, 1, 1, 1, 0},  // F
                                                             {1, 0, 0, 0, 1, 1, 1, 1},  // F sharp
                                                             {1, 0, 1, 1, 1, 1, 0, 0},  // G
                                                             {1, 0, 1, 1, 1, 1, 0, 1},  // G sharp
                                                             {1, 1, 1, 0, 1, 1, 1, 0},  // A
                                                             {1, 1, 1, 0, 1, 1, 1, 1},  // A sharp
                                                             {0, 0, 1, 1, 1, 1, 1, 0}}; // B

namespace
{
constexpr unsigned char kBlankGlyph[7] = {0, 0, 0, 0, 0, 0, 0};
} // namespace

void PanelEventHandler::SetLed(int id, bool on)
{
    // With no manager instance the request is dropped, so callers need no check of their own.
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->SetLedState(id, on ? TavuProtocolMessage::LED_STATE_ON : TavuProtocolMessage::LED_STATE_OFF,
                             127, TavuProtocolMessage::LED_BLINK_RATE_NONE);
}

// A digit owns eight consecutive LED ids: segments a to g, then the dot. With ledBase 16, segment
// a is LED 16, g is 22 and the dot is 23.
void PanelEventHandler::Disp7seg1SegExec(int ledBase, int dot, const unsigned char* glyph)
{
    // Segments that are off are written too, which erases the glyph shown before.
    for (int k = 0; k < 7; ++k)
        SetLed(ledBase + k, glyph[k] == 1);
    SetLed(ledBase + 7, dot != 0);
}

void PanelEventHandler::DispString(const char* text, int startPos)
{
    if (text == nullptr || startPos < 0 || startPos > 5)
        return;
    // Text that would run past the last digit is cut. At position 4 only two characters fit, so
    // "TEST" shows as "TE"; "ATEST" at position 1 fills digits 1 to 5.
    const int n =
        static_cast<int>(std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(6 - startPos)));
    for (int i = 0; i < n; ++i)
    {
        const char c = text[i];
        const unsigned char* glyph = kBlankGlyph;
        if (c >= '0' && c <= '9')
            glyph = kHexGlyphs[c - '0'];
        else if (c >= 'A' && c <= 'Z')
            glyph = kLetterGlyphs[c - 'A'];
        Disp7seg1SegExec(kDigitBase[startPos + i], 0, glyph);
    }
}

void PanelEventHandler::DispNote1Seg(int ledBase, int pitchClass)
{
    // The second modulo keeps a negative pitch class in range: -1 stays -1 after the first, then
    // becomes 11, which is B. A MIDI note number works as well: 61 gives 1, C sharp.
    const unsigned char* glyph = kNoteGlyphs[((pitchClass % 12) + 12) % 12];
    Disp7seg1SegExec(ledBase, glyph[7], glyph);
}

void PanelEventHandler::DispOrg7seg10(int value, int dotTens, int dotUnits)
{
    // The limit is 159 because the tens digit can count on into A to F: 127 shows as C7 and 159 as
    // F9. Without the clamp, a negative value could give a negative index for the units digit.
    value = std::clamp(value, 0, 159);
    Disp7seg1SegExec(kDigitBase[0], dotTens, kHexGlyphs[(value / 10) & 0x0F]);
    Disp7seg1SegExec(kDigitBase[1], dotUnits, kHexGlyphs[value % 10]);
}

void PanelEventHandler::DispKey7seg10(int value, int dotTens, int dotUnits)
{
    value = std::clamp(value, 0, 159);
    Disp7seg1SegExec(kDigitBase[4], dotTens, kHexGlyphs[(value / 10) & 0x0F]);
    Disp7seg1SegExec(kDigitBase[5], dotUnits, kHexGlyphs[value % 10]);
}

void PanelEventHandler::DispHex8(int value, int firstDigit, int dotHigh, int dotLow)
{
    // The value takes two neighbouring digits, so 4 is the last position where it fits.
    if (firstDigit < 0 || firstDigit > 4)
        return;
    Disp7seg1SegExec(kDigitBase[firstDigit], dotHigh, kHexGlyphs[(value >> 4) & 0x0F]);
    Disp7seg1SegExec(kDigitBase[firstDigit + 1], dotLow, kHexGlyphs[value & 0x0F]);
}

void PanelEventHandler::PanelEvent_AllLedOnOff(int on)
{
    for (int id = 0; id < kNumLeds; ++id)
        SetLed(id, on != 0);
}

void PanelEventHandler::LedCycleIndicate(int ledBase, int count)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    // Lit LEDs build up from call to call. With a count of 3, the first call leaves one lit and
    // the second two; the third lights the last, clears all three and sets cycleDone.
    SetLed(ledBase + control.testStep, true);
    ++control.testStep;
    if (control.testStep >= count)
    {
        for (int i = 0; i < count; ++i)
            SetLed(ledBase + i, false);
        control.testStep = 0;
        control.cycleDone = 1;
    }
}

void PanelEventHandler::LedCycleTableIndicate(const int* ledIds, int count)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    // Clearing the whole table first leaves at most one of its LEDs lit per call, even when the
    // ids are not consecutive or some were on before.
    for (int i = 0; i < count; ++i)
        SetLed(ledIds[i], false);
    // A count of 0 or a leftover step past the end lights nothing, and the block below then ends
    // the cycle.
    if (control.testStep < count)
        SetLed(ledIds[control.testStep], true);
    ++control.testStep;
    if (control.testStep >= count)
    {
        control.testStep = 0;
        control.cycleDone = 1;
    }
}

void PanelEventHandler::DispPanelTestNo()
{
    const int number = GetMainTestNo();
    const int subTest = m_DiagCtrlPtr->testIndex + 1;
    // The test number shows in hexadecimal and the subtest in decimal, counted from 1. Number 18
    // with testIndex 4 reads 12.05. with both dots lit.
    Disp7seg1SegExec(kDigitBase[0], 0, kHexGlyphs[(number / 16) & 0x0F]);
    Disp7seg1SegExec(kDigitBase[1], 1, kHexGlyphs[number & 0x0F]);
    Disp7seg1SegExec(kDigitBase[2], 0, kHexGlyphs[(subTest / 10) % 10]);
    Disp7seg1SegExec(kDigitBase[3], 1, kHexGlyphs[subTest % 10]);
}

void PanelEventHandler::DispErr(const char* /*text*/, int code)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    // Group and subtest are stored from 0 but shown from 1. With extTestMode 0, code 4, testGroup
    // 2 and testIndex 11, the six digits read I40312.
    const int group = control.testGroup + 1;
    const int subTest = control.testIndex + 1;
    Disp7seg1SegExec(kDigitBase[0], 0,
                     control.extTestMode == 0 ? kLetterGlyphs['I' - 'A'] : kHexGlyphs[0x0E]);
    // Only one decimal digit of the code is shown, and a negative code still gives a valid index:
    // -3 gives 7.
    Disp7seg1SegExec(kDigitBase[1], 0, kHexGlyphs[((code % 10) + 10) % 10]);
    Disp7seg1SegExec(kDigitBase[2], 0, kHexGlyphs[(group / 10) % 10]);
    Disp7seg1SegExec(kDigitBase[3], 0, kHexGlyphs[group % 10]);
    Disp7seg1SegExec(kDigitBase[4], 0, kHexGlyphs[(subTest / 10) % 10]);
    Disp7seg1SegExec(kDigitBase[5], 0, kHexGlyphs[subTest % 10]);
    control.intTestHold = 1;
}
} // namespace Quorvane::M27350::Diag
