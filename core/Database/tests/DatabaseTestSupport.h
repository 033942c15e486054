#pragma once

#include "Database/SoundDatabaseRecord.pb.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace QuorvaneTest
{

// A folder of the test's own, removed with everything in it.
class TempFolder
{
  public:
    TempFolder()
    {
        std::string pattern = (Poco::Path::temp() + "quorvane-db-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        mPath = pattern;
    }
    ~TempFolder()
    {
        try
        {
            Poco::File(mPath).remove(true);
        }
        catch (...)
        {
        }
    }
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

  private:
    std::string mPath;
};

// Runs the sqlite3 shell on a database file and returns what it printed.
inline std::string RunSqliteShell(const std::string& database, const std::string& command)
{
    std::string line = std::string(QUORVANE_SQLITE3_SHELL) + " '" + database + "' \"" + command + "\" 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("popen failed");
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

inline std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

inline std::string SequenceUuid(int first)
{
    std::string out;
    for (int i = 0; i < 16; ++i)
        out += static_cast<char>(first + i);
    return out;
}

} // namespace QuorvaneTest
