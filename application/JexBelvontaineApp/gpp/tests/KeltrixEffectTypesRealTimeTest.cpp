#include "KeltrixProcess.h"

#include "Util/PlatformRoot.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

namespace Quorvane::Testing
{
namespace
{
// The DSP's effect type table as the DSP reads it, from outside with Python,
// while keltrix runs with the DSP stand-in: word 10 + n holds the type of
// registry index n; the words past the 86 entries stay 0.
TEST(KeltrixEffectTypes, TheTypeTableIsFilledAtStartUp)
{
    RunFolder folder;
    KeltrixProcess keltrix(folder, {KELTRIX_DSP_PROGRAM}, {"QUORVANE_ENABLE_SERVER=0"});
    ASSERT_TRUE(keltrix.Started());
    ASSERT_TRUE(keltrix.WaitForOutput("Initialized CPU Info.")) << keltrix.Out() << keltrix.Err();

    SetPlatformRoot(folder.PlatformRoot());
    const std::string area = Platform::PhysicalMemoryWindow::FilePath(0x8E300000);
    SetPlatformRoot("");
    const std::string script =
        "import mmap,struct,sys\n"
        "f=open(sys.argv[1],'rb'); a=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
        "w=lambda n: struct.unpack_from('<I',a,4*n)[0]\n"
        "print([w(14),w(95),w(10),w(96),w(97),w(15)])\n"
        "sys.exit(0 if (w(14),w(95),w(10),w(96),w(97),w(15))==(6,79,0,0,0,7) else 1)\n";
    const std::string command = std::string(QUORVANE_PYTHON) + " -c \"" + script + "\" \"" + area + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    keltrix.Interrupt();
    EXPECT_EQ(keltrix.Wait(), 0);
}
} // namespace
} // namespace Quorvane::Testing
