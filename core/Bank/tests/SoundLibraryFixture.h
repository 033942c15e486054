#pragma once

#include "Database/SoundDatabase.h"
#include "Database/SoundDatabaseRecordAccess.h"
#include "Object/SoundLibraryBase.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace Quorvane::BankTest
{
// A temporary data folder with the real sound database in
// "Database/quorvane.db" and the object files under "Sounds/", registered as
// the engine's sound library while it lives.
// The folder is made before the library base, which takes its path, and
// removed after it.
class TemporarySoundLibrary : private Testing::TemporaryFolder,
                              public SoundDatabaseRecordAccess<SoundLibraryBase>
{
  public:
    TemporarySoundLibrary() : SoundDatabaseRecordAccess(Poco::Path(Path() + "/Sounds/"))
    {
        Poco::File(Path() + "/Database").createDirectories();
        Poco::File(Path() + "/Sounds").createDirectories();
        mDatabase.OpenTable(Poco::Path(GetDatabasePath()), false, true);
        SoundLibraryBase::SetEngineSoundLibrary(this);
        DatabaseSelectorParameterDescriptor::SetSoundLibrary(this);
    }
    ~TemporarySoundLibrary() override
    {
        DatabaseSelectorParameterDescriptor::SetSoundLibrary(nullptr);
        SoundLibraryBase::SetEngineSoundLibrary(nullptr);
    }
    SoundDatabase* GetSoundDatabase() const override { return &mDatabase; }
    void Synchronize() override {}

    std::string GetDatabasePath() const { return Path() + "/Database/quorvane.db"; }
    const std::string& GetFolder() const { return Path(); }

    // What the sqlite3 shell prints for a query of the database file.
    std::string Query(const std::string& sql) const
    {
        const std::string command =
            std::string(QUORVANE_SQLITE3_SHELL) + " '" + GetDatabasePath() + "' \"" + sql + "\"";
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r"))
        {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                output += buffer;
            ::pclose(pipe);
        }
        return output;
    }

  private:
    mutable SoundDatabase mDatabase{"SoundDatabase"};
};
} // namespace Quorvane::BankTest
