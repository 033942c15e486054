/*
 * Turns progress values, LED states and short texts into command records for the front-panel
 * device. The setters fill a Record and hand it to SendRecord, which opens the device, writes once
 * and closes it. Progress runs from SetProgressValue through the virtual ShowProgressValue to
 * ShowProgress, which sends the digits and then the level indicators. Unchanged values are dropped
 * twice: the percentage per object, the level across all panel objects.
 */
#include "installer/Panel.h"

#include "installer/InstallerSettings.h"
#include "kernel/include/hbx_panel_records.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{

// Scales 0 to 127 down to 0 to 31, the low five bits that callers combine with a position or rate
// above them.
std::uint8_t quarterBrightness(int brightness)
{
    return std::uint8_t(std::int8_t(brightness) >> 2);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

} // namespace

std::int32_t& lastPanelLevel()
{
    static std::int32_t level = 0;
    return level;
}

Panel::Panel() : mDevice(platformPath(installerSettings().panelDevice)) {}

int Panel::FontDigitOfPosition(int position)
{
    switch (position)
    {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return 255;
    }
}

void Panel::SetProgressValue(qint64 value)
{
    // mProgressValue starts at -1, so a first value of 0 is still shown.
    if (value == mProgressValue)
        return;
    mProgressValue = value;
    ShowProgressValue(value);
}

void Panel::SetLedState(int led, int state, int brightness, int blinkRate)
{
    if (brightness > 127)
        brightness = 127;
    else if (brightness < 0)
        brightness = 0xFF;
    Record record;
    record.data[3] = std::uint8_t(led);
    switch (state)
    {
    case 0:
        record.command = cmd_led_off_id;
        record.data[2] = std::uint8_t(brightness);
        break;
    case 1:
        record.command = cmd_led_on;
        record.data[2] = std::uint8_t(brightness);
        break;
    case 2:
        record.command = cmd_led_blink;
        // The blink rate goes in the top three bits: rate 2 at brightness 127 gives 64 | 31 = 95.
        record.data[2] = std::uint8_t(blinkRate * 32 | quarterBrightness(brightness));
        break;
    default:
        return;
    }
    SendRecord(record);
}

void Panel::AllLedOff()
{
    Record record;
    record.command = cmd_all_led_off;
    SendRecord(record);
}

void Panel::SetLevelIndicator(int index, int mode, int level)
{
    Record record;
    record.command = cmd_disp_bar_led;
    record.data[2] = std::uint8_t(mode * 16 | (index & 0x0F));
    record.data[3] = std::uint8_t(level);
    SendRecord(record);
}

void Panel::ShowText(int position, const char* text, int brightness)
{
    const std::size_t length = std::strlen(text);
    bool hex = true;
    for (std::size_t i = 0; i < length; ++i)
        hex = hex && std::isxdigit(static_cast<unsigned char>(text[i]));
    // Text made up of hex digits goes out as a single value, from at most its first two
    // characters: "50" becomes 0x50. Anything else is sent as font characters, one record each; a
    // single other letter, as in "Er", is enough for that.
    if (hex)
    {
        int value = 0;
        for (std::size_t i = 0; i < length && i < 2; ++i)
            value = value * 16 + hexValue(text[i]);
        Record record;
        record.command = cmd_7seg_character;
        record.data[2] = std::uint8_t(position * 64 | quarterBrightness(brightness));
        record.data[3] = std::uint8_t(value);
        SendRecord(record);
        return;
    }
    const int digit = FontDigitOfPosition(position);
    for (std::size_t i = 0; i < length; ++i)
    {
        Record record;
        record.command = cmd_disp_7seg_font;
        record.data[2] = std::uint8_t((digit + int(i)) * 32 | quarterBrightness(brightness));
        record.data[3] = std::uint8_t(std::toupper(static_cast<unsigned char>(text[i])));
        SendRecord(record);
    }
}

void Panel::SendRecord(const Record& record)
{
    hbx_panel_command_record bytes{};
    hbx_panel_command_set(&bytes, record.command,
                          std::uint32_t(record.data[0]) << 24 | std::uint32_t(record.data[1]) << 16 |
                              std::uint32_t(record.data[2]) << 8 | record.data[3]);
    // An absent device must stay absent: no O_CREAT, which QFile would add.
    const int fd = ::open(QFile::encodeName(mDevice.fileName()).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    // Output is best effort: callers learn nothing of a missing device or a failed write.
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, &bytes, sizeof bytes);
    ::close(fd);
}

void Q206EPanel::ShowProgressValue(qint64 percent)
{
    ShowProgress(float(double(percent) / 100.0));
}

void Q206EPanel::ShowProgress(float fraction)
{
    // Rounding matters here: 29 percent arrives as about 0.28999999 and would otherwise be cut to
    // 28.
    const int percent = int(std::lround(double(fraction) * 100.0));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", percent);
    digits[2] = '\0';
    ShowText(3, digits, 127);
    // Scales 0 to 100 percent to 0 to 127, so 50 gives 63. The nine indicators are sent only when
    // this changes, as each one costs a device open.
    const int level = percent * 127 / 100;
    if (level != lastPanelLevel())
    {
        for (int index = 0; index <= 8; ++index)
            SetLevelIndicator(index, 1, level);
        lastPanelLevel() = level;
    }
}

} // namespace Quorvane
