#include <cstdio>

namespace
{
constexpr const char* kDefaultDspExecutable = "JexBelvontaineDsp";
}

int main(int /*argc*/, char** argv)
{
    std::printf("Usage : %s [path to DSP executable(default:%s)] [MIDI port(default:omni)] [API port number]\n ",
                argv[0], kDefaultDspExecutable);
    return 0;
}
