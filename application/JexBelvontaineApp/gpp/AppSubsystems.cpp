#include "AppSubsystems.h"

#include <cstdio>
#include <exception>

#include "Database/SoundLibrary.h"
#include "Engine/Engine.h"
#include "SystemServices/FileSystem.h"

namespace Quorvane
{

AppSubsystems::AppSubsystems() = default;

AppSubsystems::~AppSubsystems() = default;

void AppSubsystems::CreateSoundLibrary(const std::string& dataRoot)
{
    FileSystem* fileSystem = Engine::GetInstance()->GetFileSystem();
    const Poco::Path root = fileSystem != nullptr
                                ? fileSystem->GetInternalRootPath()
                                : Poco::Path(Poco::Path(dataRoot).makeDirectory(), "Internal/");
    try
    {
        mSoundLibrary = std::make_unique<SoundLibrary>(root, fileSystem);
        SoundLibraryBase::SetEngineSoundLibrary(mSoundLibrary.get());
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "Sound library: %s\n", error.what());
        mSoundLibrary.reset();
    }
}

void AppSubsystems::RecallUserSoundLists()
{
    if (mSoundLibrary)
        mSoundLibrary->RecallUserSoundLists();
}

void AppSubsystems::StoreUserSoundLists()
{
    if (mSoundLibrary)
        mSoundLibrary->StoreUserSoundLists();
}

void AppSubsystems::UpdateSampleCollectionRamSize()
{
    if (mSoundLibrary)
        mSoundLibrary->UpdateSampleCollectionRamSize();
}

void AppSubsystems::DeleteSoundLibrary()
{
    SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    mSoundLibrary.reset();
}

} // namespace Quorvane
