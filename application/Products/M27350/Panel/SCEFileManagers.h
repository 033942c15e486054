#pragma once

#include <atomic>
#include <string>

#include "UI/PanelDriver/UserFileManager.h"

namespace Quorvane::M27350
{
// The server's scene-file object the two scene-file modes drive.
constexpr const char* kSCEFileBasePath = "|M27350|Scene Control|Save/Load .SCE File";
constexpr int kSaveSCEFileMode = 18;
constexpr int kLoadSCEFileMode = 19;

// The number a scene-file name begins with. False for a name without one,
// one beyond the 32-bit range, or a name longer than a user file name may
// be: the panel shows such a name as "--".
bool SCEFileNumberOf(const std::string& name, int& number);

// The save dialogue's manager: the user picks the file by number, 00 to 99.
class SaveUserFileManager : public PanelElements::SaveUserFileManagerBase
{
  public:
    static constexpr int kMaxFileNumber = 99;

    static SaveUserFileManager* GetInstance();
    ~SaveUserFileManager() override;

    void IncFileNumber();
    void DecFileNumber();
    int GetFileNumber() const { return mFileNumber.load(std::memory_order_acquire); }

    void SubLocalUserFileNameStrRecalled() override;
    bool IsFileManagementMode() override;
    // Binds again when the client hands out other objects than those held
    // (it was connected anew since).
    void BindIfStale();

  private:
    SaveUserFileManager();
    void StepFileNumber(int step);

    std::atomic<int> mFileNumber{0};
};

// The load dialogue's manager: the user steps through the files present.
class LoadUserFileManager : public PanelElements::LoadUserFileManagerBase
{
  public:
    static LoadUserFileManager* GetInstance();
    ~LoadUserFileManager() override;

    bool IsFileManagementMode() override;
    void BindIfStale();

  private:
    LoadUserFileManager();
};
} // namespace Quorvane::M27350
