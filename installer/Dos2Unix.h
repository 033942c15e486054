#pragma once

#include <cstdio>

namespace Quorvane
{

// Options of the line-end conversion, in the order the package library
// keeps them.
struct Dos2UnixOptions
{
    int newFile = 1;
    int quiet = 0;
    int keepDate = 0;
    // 0 ASCII, 1 7-bit, 2 ISO (code page 437 to ISO 8859-1), 3 Mac.
    int conversionMode = 0;
    int addNewline = 0;
    int force = 1;
    // Output: bit 0 a binary character stopped the conversion, bit 1 the
    // input is not a regular file.
    int status = 0;
};

int convertNewFile(const char* inPath, const char* outPath, Dos2UnixOptions& options);
int convertInPlace(const char* path, Dos2UnixOptions& options);
int convertStdio(Dos2UnixOptions& options);
int convertStream(std::FILE* in, std::FILE* out, Dos2UnixOptions& options);
// A unique "d2utmpXXXXXX" beside path; the descriptor and a malloc'ed name,
// or -1 and a null name.
int makeTempFile(const char* path, char** tempPath);
int isRegularFile(const char* path);

} // namespace Quorvane
