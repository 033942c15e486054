/*
 * Checks that a chunk's version is stored as two bytes, major then minor, and that reading it back
 * respects the versions the subclass accepts. A minimal subclass supplies the overrides; the test
 * writes two prefixes, lets the file close at the end of its scope, then reads through a window.
 */
#include "installer/VersionedChunk.h"

#include "Sandbox.h"

using namespace Quorvane;
using namespace Quorvane::Test;

namespace
{

class OneDotChunk : public VersionedChunk
{
  public:
    using VersionedChunk::VersionedChunk;
    bool isVersionSupported(quint8 major, quint8) const override { return major == 1; }
    bool save(CompositeFile&) override { return false; }
    bool verifyItems(QList<ErrorItem>&) override { return true; }
    bool extract(CompositeFile&, ExtractInfo&) override { return false; }
};

} // namespace

TEST(VersionedChunk, WritesAndChecksItsPrefix)
{
    Sandbox sandbox;
    {
        CompositeFile file(sandbox.path("v.bin"), 100, 1);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Built without a version, so writeVersion refuses and, as the four-byte file below shows,
        // adds nothing.
        OneDotChunk unset(20);
        EXPECT_FALSE(unset.writeVersion(file));
        OneDotChunk one(20, 1, 4);
        EXPECT_TRUE(one.writeVersion(file));
        // Writing is not held back by isVersionSupported: 2.0 goes out although this class accepts
        // only major 1.
        OneDotChunk two(20, 2, 0);
        EXPECT_TRUE(two.writeVersion(file));
    }
    EXPECT_EQ(sandbox.readFile("v.bin"), QByteArray("\x01\x04\x02\x00", 4));
    CompositeFile file;
    file.setFileName(sandbox.path("v.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    PayloadWindow window(file, 3);
    OneDotChunk reader(20);
    ASSERT_TRUE(reader.readVersion(window));
    EXPECT_EQ(reader.majorVersion(), 1);
    EXPECT_EQ(reader.minorVersion(), 4);
    EXPECT_FALSE(reader.readVersion(window)); // 2.x refused
    // A refused read leaves the version from the last good read in place.
    EXPECT_EQ(reader.majorVersion(), 1);
    EXPECT_FALSE(reader.readVersion(window)); // past the window
}
