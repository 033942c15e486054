// The internal tests: firmware versions, sub-processor updates, eMMC, memory
// and USB, from the files the boot side leaves; and the power-off tests.
#include "PanelEventHandler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Engine/Engine.h"
#include "ProductBase/ProductBase.h"
#include "Util/PlatformRoot.h"

namespace Quorvane::M27350::Diag
{
namespace
{
constexpr int kSysTapSwitch = 42;
constexpr std::size_t kSysHeadBytes = 64;
constexpr long kSysFirmwareVersionOffset = 192;
constexpr std::size_t kSysUsbBlockBytes = 1024;
constexpr std::size_t kSysSearchBlockBytes = 65536;
constexpr const char* kSysUsbProductName = "JEX Belvontaine";
constexpr const char* kSysOvercurrentFile = "/sys/devices/platform/ehci-omap.0/port3_overcurrent";
constexpr const char* kSysProgrammed = "programmed success";

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct SysFileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using SysFile = std::unique_ptr<std::FILE, SysFileCloser>;

// Every file of these tests lies outside the data root.
SysFile SysOpen(const char* path)
{
    return SysFile(std::fopen(PlatformPath(path).c_str(), "rb"));
}

// The first bytes of the file, at most the size given; false when it
// cannot be opened.
bool SysReadHead(const char* path, std::size_t limit, std::string& bytes)
{
    SysFile file = SysOpen(path);
    if (!file)
        return false;
    // Sized to the limit for reading and then cut to what was read. An empty file therefore gives
    // true with an empty string, which callers have to test for.
    bytes.assign(limit, '\0');
    bytes.resize(std::fread(bytes.data(), 1, limit, file.get()));
    return true;
}

// Accepts lower-case letters only; an upper-case A to F gives -1 like any other character.
int SysHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The position just after the name, found at or after from and followed by
// four hexadecimal digits inside the data; npos otherwise.
std::size_t SysFindVersion(const std::string& bytes, const char* name, std::size_t from)
{
    // Only the first match counts. In "panel_cypress_2 0103" the name takes 16 characters, so 16
    // is returned, and positions 16 to 19 must all hold digits.
    const std::size_t at = bytes.find(name, from);
    if (at == std::string::npos)
        return std::string::npos;
    const std::size_t digits = at + std::strlen(name);
    if (digits + 4 > bytes.size())
        return std::string::npos;
    for (std::size_t i = digits; i < digits + 4; ++i)
        if (SysHexDigit(bytes[i]) < 0)
            return std::string::npos;
    return digits;
}

// Shows a number in two neighbouring digits: 27 becomes glyph 2 and glyph 7, and 130 is cut to 99.
void SysShowVersionPair(int firstDigit, int value)
{
    const int shown = std::clamp(value, 0, 99);
    PanelEventHandler::Disp7seg1SegExec(PanelEventHandler::kDigitBase[firstDigit], 0,
                                        PanelEventHandler::kHexGlyphs[shown / 10]);
    PanelEventHandler::Disp7seg1SegExec(PanelEventHandler::kDigitBase[firstDigit + 1], 1,
                                        PanelEventHandler::kHexGlyphs[shown % 10]);
}

void SysNextSubTest()
{
    ++PanelEventHandler::m_DiagCtrlPtr->testIndex;
}

// Does not check for the end of the desk; DiagCallSetup ignores a position past it. InternalTest
// sees the changed position and goes on.
void SysNextMainTest()
{
    DiagCtrl& control = *PanelEventHandler::m_DiagCtrlPtr;
    ++control.testGroup;
    control.testIndex = 0;
}

// Reports one result for a sub-processor. First comes its version, unless entry is negative, and
// then the update result file. The caller moves to the next test, whatever the result.
void SysSubCpuTest(int entry, const char* cpuError, const char* resultFile, const char* updateError)
{
    DiagCtrl& control = *PanelEventHandler::m_DiagCtrlPtr;
    // FF is what the panel module shows while the processor has not answered.
    if (entry >= 0 && control.subCpuVersion[entry][0] == 0xFF)
    {
        PanelEventHandler::TxCurIntSubTestNo(1, cpuError);
        return;
    }
    // 0 means the text was found, 1 that it is absent, 2 that the file did not open and 3 that
    // there was no memory.
    const int code = PanelEventHandler_SearchSuccess(resultFile, kSysProgrammed);
    PanelEventHandler::TxCurIntSubTestNo(static_cast<unsigned char>(code), updateError);
}

// The over-current state: '0' and '1' are the codes; -1 when the file
// cannot be opened. Anything else counts as a fault.
int SysReadOvercurrent()
{
    std::string bytes;
    if (!SysReadHead(kSysOvercurrentFile, 8, bytes))
        return -1;
    // An empty file gives 1 as well. A digit from 2 to 9 is returned as it is, so callers must not
    // expect only 0 and 1.
    if (bytes.empty() || bytes[0] < '0' || bytes[0] > '9')
        return 1;
    return bytes[0] - '0';
}
} // namespace

int PanelEventHandler_SearchSuccess(const char* path, const char* text)
{
    SysFile file = SysOpen(path);
    if (!file)
        return 2;
    // Read in blocks rather than whole: a file of any size is searched
    // without holding it, the tail of each block kept for a text across two.
    std::unique_ptr<char[]> block(new (std::nothrow) char[kSysSearchBlockBytes]);
    if (!block)
        return 3;
    // Returning early for an empty text also keeps the size minus one below from wrapping round.
    const std::string wanted = text;
    if (wanted.empty())
        return 0;
    std::string window;
    std::size_t n = 0;
    while ((n = std::fread(block.get(), 1, kSysSearchBlockBytes, file.get())) > 0)
    {
        window.append(block.get(), n);
        if (window.find(wanted) != std::string::npos)
            return 0;
        // Keeps one character less than the text: for "SUCCESS" the last 6. That is enough to
        // complete a split match, and the window never exceeds one block plus that tail.
        if (window.size() >= wanted.size())
            window.erase(0, window.size() - (wanted.size() - 1));
    }
    return 1;
}

// Stores four hexadecimal digits as two bytes and returns the position after them: "1a05" gives 26
// and 5. The digits must be checked beforehand, as SysFindVersion does, since a bad one would
// count as -1. An entry outside 0 to 3 stores nothing and does not advance.
const char* PanelEventHandler::GetSubCpuVer(const char* hex, int entry)
{
    if (entry < 0 || entry > 3)
        return hex;
    m_DiagCtrlPtr->subCpuVersion[entry][0] =
        static_cast<uint8_t>(SysHexDigit(hex[0]) * 16 + SysHexDigit(hex[1]));
    m_DiagCtrlPtr->subCpuVersion[entry][1] =
        static_cast<uint8_t>(SysHexDigit(hex[2]) * 16 + SysHexDigit(hex[3]));
    return hex + 4;
}

int PanelEventHandler::ReadSubCpuVerFile()
{
    std::string bytes;
    if (!SysReadHead("/sys/devices/virtual/hbx_panel_dev/hbx_panel/ep_versions", kSysHeadBytes, bytes) ||
        bytes.empty())
        return 1;
    // Found only in this order: panel, sensor, jack.
    const std::size_t panel = SysFindVersion(bytes, "panel_cypress_2 ", 0);
    if (panel == std::string::npos)
        return 1;
    const std::size_t sensor = SysFindVersion(bytes, "panel_cypress_3 ", panel + 4);
    if (sensor == std::string::npos)
        return 1;
    const std::size_t jack = SysFindVersion(bytes, "panel_cypress ", sensor + 4);
    if (jack == std::string::npos)
        return 1;
    // Stored only once all three are found, so a failed read leaves the earlier versions in place.
    GetSubCpuVer(bytes.data() + panel, 0);
    GetSubCpuVer(bytes.data() + sensor, 1);
    GetSubCpuVer(bytes.data() + jack, 2);
    return 0;
}

int PanelEventHandler::ReadKeyScanVersion()
{
    std::string bytes;
    if (!SysReadHead("/tmp/wqm_ver", kSysHeadBytes, bytes))
        return 1;
    const std::size_t at = SysFindVersion(bytes, "WQM3_System.bin ", 0);
    if (at == std::string::npos)
        return 1;
    GetSubCpuVer(bytes.data() + at, 3);
    return 0;
}

// Reads the two version bytes at offset 192, high byte first. On failure it returns 1 and leaves
// both outputs as they were.
int PanelEventHandler::GetFwFileVer(const char* path, unsigned char* high, unsigned char* low)
{
    SysFile file = SysOpen(path);
    if (!file)
        return 1;
    unsigned char version[2];
    // An image too short to hold its version is as good as none.
    if (std::fseek(file.get(), kSysFirmwareVersionOffset, SEEK_SET) != 0 ||
        std::fread(version, 1, 2, file.get()) != 2)
        return 1;
    *high = version[0];
    *low = version[1];
    return 0;
}

// Compares the firmware images with the versions stored in subCpuVersion, so ReadSubCpuVerFile and
// ReadKeyScanVersion have to succeed first. It stops at the first problem: 1 for an unreadable
// image, 2 to 5 for the image whose version differs.
int PanelEventHandler::CheckSubCpuVer()
{
    struct Image
    {
        const char* path;
        int entry;
        int mismatch;
    };
    static constexpr Image kImages[] = {{"/panels_fw/WQM3_System.bin", 3, 2},
                                        {"/panels_fw/m27350_JackSystem.bin", 2, 3},
                                        {"/panels_fw/m27350_PanelSystem.bin", 0, 4},
                                        {"/panels_fw/m27350_SensorSystem.bin", 1, 5}};
    for (const Image& image : kImages)
    {
        unsigned char high = 0, low = 0;
        if (GetFwFileVer(image.path, &high, &low) != 0)
            return 1;
        if (high != m_DiagCtrlPtr->subCpuVersion[image.entry][0] ||
            low != m_DiagCtrlPtr->subCpuVersion[image.entry][1])
            return image.mismatch;
    }
    return 0;
}

void PanelEventHandler::GetMainCpuVersion(char* out)
{
    int versions[3] = {0, 0, 0};
    if (ProductBase* product = ProductBase::GetCurrent())
    {
        versions[0] = product->GetMajorVersion();
        versions[1] = product->GetMinorVersion();
        versions[2] = product->GetBuildVersion();
    }
    // The stored bytes go up to 255 but the text only to 99 a part: version 1.2.130 is stored as
    // 1, 2, 130 and written as 01.02.99.
    for (int i = 0; i < 3; ++i)
        m_DiagCtrlPtr->mainVersion[i] = static_cast<uint8_t>(std::clamp(versions[i], 0, 255));
    // Two digits for each of three parts, two dots and the terminator fill exactly 9 characters,
    // so out must hold at least 9.
    if (out != nullptr)
        std::snprintf(out, 9, "%02d.%02d.%02d", std::clamp(versions[0], 0, 99),
                      std::clamp(versions[1], 0, 99), std::clamp(versions[2], 0, 99));
}

// Runs twice. The first run checks, reports and waits; the tap switch then calls DiagnosticSw,
// which runs it again with intTestPending set, and that second run only moves on.
void PanelEventHandler::SetupVersionTest(bool)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    if (control.intTestPending != 0)
    {
        // The operator confirmed the version shown.
        SysNextMainTest();
        control.intTestPending = 0;
        control.intTestHold = 0;
        return;
    }
    // The checks run in this order because the last one compares what the first two stored. Code 1
    // stands for the panel, sensor and jack versions, 2 for the key scan version and 3 for any
    // image that is unreadable or differs.
    int code = ReadSubCpuVerFile() != 0 ? 1 : 0;
    if (code == 0 && ReadKeyScanVersion() != 0)
        code = 2;
    if (code == 0 && CheckSubCpuVer() != 0)
        code = 3;
    if (code == 0)
    {
        char text[9];
        // Also fills mainVersion, which the digits below are taken from.
        GetMainCpuVersion(text);
        SysShowVersionPair(0, control.mainVersion[0]);
        SysShowVersionPair(2, control.mainVersion[1]);
        SysShowVersionPair(4, control.mainVersion[2]);
    }
    TxCurIntSubTestNo(static_cast<unsigned char>(code), "Version Test Error.");
    SwFuncTable[kSysTapSwitch] = PanelEventHandler::DiagnosticSw;
    // Set after a failed check too, so the operator has to confirm a failure before the run goes
    // on.
    control.intTestPending = 1;
    control.intTestHold = 1;
}

// Any readable, non-empty file passes; its content is not examined. The run moves on after a
// failure as well.
void PanelEventHandler::SetupEmmcCidTest(bool)
{
    std::string bytes;
    const bool read = SysReadHead("/sys/block/mmcblk0/device/cid", kSysHeadBytes, bytes) && !bytes.empty();
    TxCurIntSubTestNo(read ? 0 : 1, "eMMC CID Error.");
    SysNextSubTest();
}

void PanelEventHandler::SetupEmmcSidTest(bool)
{
    TxCurIntSubTestNo(static_cast<unsigned char>(PanelEventHandler_SearchSuccess("/tmp/getsid", "SUCCESS")),
                      "eMMC SID Error.");
    SysNextMainTest();
}

void PanelEventHandler::SetupLpddrTest(bool)
{
    TxCurIntSubTestNo(static_cast<unsigned char>(PanelEventHandler_SearchSuccess("/tmp/memcheck", "SUCCESS")),
                      "LPDDR Test Error.");
    SysNextMainTest();
}

void PanelEventHandler::SetupJackCpuTest(bool)
{
    SysSubCpuTest(2, "Jack CPU Err.", "/panels_fw/update_result_jack", "Jack Update Err.");
    SysNextSubTest();
}

void PanelEventHandler::SetupKeyScanCpuTest(bool)
{
    SysSubCpuTest(3, "KeyScan CPU Err.", "/panels_fw/update_result_wqm3", "KeyScan Update Err.");
    SysNextSubTest();
}

void PanelEventHandler::SetupPanelCpuTest(bool)
{
    SysSubCpuTest(0, "PanelL CPU Err.", "/panels_fw/update_result_panel", "Panel Update Err.");
    SysNextSubTest();
}

void PanelEventHandler::SetupSensorCpuTest(bool)
{
    // Entry -1 skips the version check, so only the update result counts here and no processor
    // error text is needed.
    SysSubCpuTest(-1, nullptr, "/panels_fw/update_result_sensor", "Sensor Update Err.");
    SysNextMainTest();
}

// The codes differ from those of PanelEventHandler_SearchSuccess: here 2 means no memory and 3
// that the file did not open, while 1 means the name was not found.
void PanelEventHandler::SetupUsbTest(bool)
{
    int code = 1;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kSysUsbBlockBytes]);
    SysFile file = buffer ? SysOpen("/proc/bus/usb/devices") : nullptr;
    if (!buffer)
        code = 2;
    else if (!file)
        code = 3;
    else
    {
        // The tail of the previous block is kept, so a name split across
        // two blocks is still found.
        const std::string name = kSysUsbProductName;
        std::string window;
        std::size_t n = 0;
        while (code != 0 && (n = std::fread(buffer.get(), 1, kSysUsbBlockBytes, file.get())) > 0)
        {
            window.append(buffer.get(), n);
            if (window.find(name) != std::string::npos)
                code = 0;
            else if (window.size() >= name.size())
                window.erase(0, window.size() - (name.size() - 1));
        }
    }
    TxCurIntSubTestNo(static_cast<unsigned char>(code), "USB Test Error");
    SysNextMainTest();
}

// Only asks for the load test and waits; the check itself starts when the tap switch calls
// UsbOvercurrentTest.
void PanelEventHandler::SetupUsbOvercurrentTest(bool)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    if (control.intTestPending != 0)
        return;
    DispString("LDTEST", 0);
    SwFuncTable[kSysTapSwitch] = UsbOvercurrentTest;
    control.intTestHold = 1;
}

// Before the load is applied the state must be 0. Otherwise the error is shown, and the tap switch
// stays installed for another try.
void PanelEventHandler::UsbOvercurrentTest(int)
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    const int state = SysReadOvercurrent();
    if (state < 0)
    {
        TxCurIntSubTestNo(1, "USB Load Test Error.");
        DispString("LDERR", 0);
        return;
    }
    TxCurIntSubTestNo(static_cast<unsigned char>(state), "USB Load Test Error.");
    if (state != 0)
    {
        DispString("LDERR", 0);
        return;
    }
    SysNextSubTest();
    DispString("GIVE2A", 0);
    // The count and the step function are set before the timer starts, because the first tick uses
    // both.
    control.cycleCount = 0;
    DiagCycleLed::m_CycleProcPtr = UsbOvercurrentTestCycleProc;
    StartCycleTimer(200);
}

void PanelEventHandler::UsbOvercurrentTestCycleProc()
{
    DiagCtrl& control = *m_DiagCtrlPtr;
    const int state = SysReadOvercurrent();
    // A file that cannot be read now may be readable on the next tick.
    if (state < 0)
        return;
    // The meaning is reversed here: with the load applied, over-current must appear, so 1 is the
    // pass. The external tests then start from their first position.
    if (state == 1)
    {
        TxCurIntSubTestNo(0, "USB Load Test OK.");
        DispString("LOADOK", 0);
        StopCycleTimer();
        control.extTestMode = 1;
        control.testGroup = 0;
        control.testIndex = 0;
        SetupExtTest(false, false);
        return;
    }
    // Ticks are 200 ms apart, so the 100th one without over-current fails the test after about 20
    // s. Ticks on which the file could not be read are not counted and lengthen the wait.
    if (++control.cycleCount > 99)
    {
        StopCycleTimer();
        TxCurIntSubTestNo(1, "USB Load Test Error.");
        DispString("LOADNG", 0);
    }
}

// The tap switch leads on to the next external test; nothing is shut down yet.
void PanelEventHandler::SetupPowerOffTest(bool)
{
    SwFuncTable[kSysTapSwitch] = PanelEventHandler::SwTest;
    DispString("POFF", 2);
}

void PanelEventHandler::SetupPowerOffTestFinish(bool)
{
    DispString("POFF", 2);
    // Asks for the engine without creating one, so none is built merely to be shut down; without
    // an engine only the text appears.
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->ShutDown();
}
} // namespace Quorvane::M27350::Diag
