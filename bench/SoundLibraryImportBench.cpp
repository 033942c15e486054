// Importing one 64 MiB object file into the sound library (a copy and MD5
// digests in 128 KiB blocks, one transaction), against a plain read-write
// copy of the same file plus one OpenSSL MD5 of its bytes in the same run.
// A re-import hashes the library file and the source: the ratio to watch is
// import over baseline.

#include "Bank/Program.pb.h"
#include "Database/SoundLibrary.h"
#include "Object/TavuUuid.h"
#include "Storage/ObjectInfo.pb.h"
#include "Storage/StorableObjectBase.h"
#include "Util/tests/support/TemporaryFolder.h"

#include <Poco/Path.h>
#include <Poco/UUIDGenerator.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// This is the length of the name string, not of the finished file, which also holds the protobuf
// framing. Both benchmarks report bytes per second from it, so their rates compare directly.
constexpr std::size_t kFileBytes = 64u << 20;
constexpr std::size_t kBlockBytes = 128u << 10;

struct ImportBenchFixture
{
    ImportBenchFixture()
    {
        source = folder + "/External/big.program";
        fs::create_directories(folder + "/External");
        TavuProtocolMessage::Program program;
        // One string field carries the whole bulk, so the file size follows kFileBytes while the
        // message stays a valid Program.
        program.set_name(std::string(kFileBytes, 'x'));
        TavuProtocolMessage::ObjectInfo info;
        std::string uuid;
        Quorvane::UuidUtil::CopyToBytes(Poco::UUIDGenerator::defaultGenerator().createRandom(), uuid);
        info.set_uuid(uuid);
        info.set_name("Big");
        if (!Quorvane::StorableObjectBase::WriteToFileStatic(source, program, "Program", 2, &info, true))
            throw std::runtime_error("cannot write the source file");
        // The trailing slash makes Poco take the path as a directory rather than as a file named
        // Internal.
        library = std::make_unique<Quorvane::SoundLibrary>(Poco::Path(folder + "/Internal/"), nullptr);
    }
    ~ImportBenchFixture() { library.reset(); }
    // Members are built in this order: folder needs scratch, so scratch stays first, and the
    // destructor drops the library while the folder still exists.
    Quorvane::Testing::TemporaryFolder scratch{"quorvane-import-bench"};
    std::string folder = scratch.Path();
    std::string source;
    std::unique_ptr<Quorvane::SoundLibrary> library;
};

ImportBenchFixture& Shared()
{
    // Built on the first call, before a timed loop starts, and kept for the whole process. Later
    // iterations therefore import into a library that has already taken in this source.
    static ImportBenchFixture fixture;
    return fixture;
}

void BM_ImportObjectFile(benchmark::State& state)
{
    ImportBenchFixture& fixture = Shared();
    Quorvane::SoundLibraryBase::ImportOption option;
    option.path = Poco::Path(fixture.source);
    for (auto _ : state)
    {
        Quorvane::SoundLibraryBase::ImportResult result;
        if (!fixture.library->ImportFile(option, result))
            state.SkipWithError("import failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_PlainCopyAndMd5(benchmark::State& state)
{
    ImportBenchFixture& fixture = Shared();
    const std::string target = fixture.folder + "/copy.program";
    std::vector<char> block(kBlockBytes);
    for (auto _ : state)
    {
        FILE* in = std::fopen(fixture.source.c_str(), "rb");
        // Mode wb truncates the copy left by the pass before, so each pass writes the whole file
        // again.
        FILE* out = std::fopen(target.c_str(), "wb");
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_md5(), nullptr);
        std::size_t n = 0;
        // The last read is usually short, so n, not the block size, bounds both the write and the
        // digest.
        while (in != nullptr && out != nullptr && (n = std::fread(block.data(), 1, block.size(), in)) > 0)
        {
            std::fwrite(block.data(), 1, n, out);
            EVP_DigestUpdate(context, block.data(), n);
        }
        unsigned char digest[16];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest);
        EVP_MD_CTX_free(context);
        if (in != nullptr)
            std::fclose(in);
        // Closing flushes what stdio still buffers, so that this cost falls inside the timed pass.
        if (out != nullptr)
            std::fclose(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

BENCHMARK(BM_PlainCopyAndMd5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportObjectFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
