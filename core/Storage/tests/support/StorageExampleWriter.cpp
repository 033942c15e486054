// Writes a performance file with metadata, the layout outside tools check.
#include "Storage/ObjectInfo.pb.h"
#include "TestStorables.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    Quorvane::StorageTests::Sound sound;
    sound.state = Quorvane::StorageTests::MakeSoundState(3);
    TavuProtocolMessage::ObjectInfo info;
    info.set_name("Grand Hall");
    info.set_created_unix_time(1700000000);
    return sound.WriteToFile(argv[1], &info) ? 0 : 1;
}
