#include <gtest/gtest.h>

#include <memory>

#include "API/ObjectServer/SoundLibraryServiceImpl.h"
#include "Object/SoundLibraryBase.h"

namespace Quorvane
{
namespace
{
// A library with nothing in it: the service only joins and leaves it.
class ServiceTestLibrary : public SoundLibraryBase
{
  public:
    ServiceTestLibrary() : SoundLibraryBase(Poco::Path("/nonexistent/")) {}
    SoundDatabase* GetSoundDatabase() const override { return nullptr; }
    void Synchronize() override {}
};

// The service leaves the library it joined, also after another became the
// engine's, and none that went before it.
TEST(SoundLibraryService, TheServiceLeavesTheLibraryItJoined)
{
    ServiceTestLibrary joined;
    SoundLibraryBase::SetEngineSoundLibrary(&joined);
    auto service = std::make_unique<SoundLibraryServiceImpl>(nullptr);
    SoundLibraryBase::Listener* left = service.get();
    ASSERT_TRUE(joined.HasListener(left));

    ServiceTestLibrary other;
    SoundLibraryBase::SetEngineSoundLibrary(&other);
    service.reset();
    EXPECT_FALSE(joined.HasListener(left));

    // One whose library went first leaves none (the sanitizer builds would
    // see a call into it).
    std::unique_ptr<SoundLibraryServiceImpl> orphan;
    {
        ServiceTestLibrary gone;
        SoundLibraryBase::SetEngineSoundLibrary(&gone);
        orphan = std::make_unique<SoundLibraryServiceImpl>(nullptr);
        SoundLibraryBase::SetEngineSoundLibrary(&other);
    }
    orphan.reset();
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
}

} // namespace
} // namespace Quorvane
