#pragma once

#include "API/Client/Client.h"
#include "Util/DeletedAtShutdown.h"
#include "Util/Singleton.h"

#include <string>

namespace Quorvane
{
// The process's own client: the panel code reaches the program's objects
// through it over loopback, and "--quit" asks a running instance to quit.
class QDMClient : public Client, public DeletedAtShutdown, public Singleton<QDMClient, true>
{
  public:
    // Made once; null after its deletion at shutdown and while it is made.
    using Singleton<QDMClient, true>::GetInstance;
    ~QDMClient() override;

    std::string GetRequiredProductName() const override { return "Quorvane Development"; }
    int GetRequiredProductVersionMajor() const override { return 1; }
    int GetRequiredProductVersionMinor() const override { return 0; }

    static std::string GetCurrentProgramAddress(int track);
    ObjectID GetCurrentProgramID(int track);
    // The request names no object, so the server refuses both; kept for
    // the callers that name the current program by its track.
    bool LoadCurrentProgram(int track, const char* filePath);
    bool SaveCurrentProgram(int track, const char* filePath);

  private:
    friend class Singleton<QDMClient, true>;
    QDMClient() = default;
};
} // namespace Quorvane
