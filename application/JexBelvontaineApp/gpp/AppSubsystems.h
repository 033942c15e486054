#pragma once

#include <memory>

#include "Engine/EngineSubsystems.h"

namespace Quorvane
{
class SoundLibrary;

// The subsystems this program brings to the engine's start-up and shutdown.
class AppSubsystems : public EngineSubsystems
{
  public:
    AppSubsystems();
    ~AppSubsystems() override;

    void CreateSoundLibrary(const std::string& dataRoot) override;
    void RecallUserSoundLists() override;
    void StoreUserSoundLists() override;
    void UpdateSampleCollectionRamSize() override;
    void DeleteSoundLibrary() override;

  private:
    std::unique_ptr<SoundLibrary> mSoundLibrary;
};
} // namespace Quorvane
