#pragma once

// A program written as a file of its own and imported into a sound library,
// as a user's stored program is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <Poco/UUIDGenerator.h>

#include "Bank/Program.pb.h"
#include "Database/SoundLibrary.h"
#include "Object/TavuUuid.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"

namespace Quorvane::Testing
{
// The file goes to folder/src/<name>.program; the row id of the import.
inline long long ImportTestProgram(SoundLibrary& library, const std::string& folder, const std::string& name,
                                   const TavuProtocolMessage::Program& program)
{
    const Poco::UUID uuid = Poco::UUIDGenerator::defaultGenerator().createRandom();
    TavuProtocolMessage::ObjectInfo info;
    std::string bytes;
    UuidUtil::CopyToBytes(uuid, bytes);
    info.set_uuid(bytes);
    info.set_name(name);
    const std::string source = folder + "/src/" + name + ".program";
    std::filesystem::create_directories(folder + "/src");
    EXPECT_TRUE(StorableObjectBase::WriteToFileStatic(source, program, "Program", 2, &info, true));
    SoundLibraryBase::ImportOption option;
    option.path = Poco::Path(source);
    SoundLibraryBase::ImportResult result;
    EXPECT_TRUE(library.ImportFileInternal(option, result));
    return library.GetRowIdWithUuid(uuid);
}
} // namespace Quorvane::Testing
