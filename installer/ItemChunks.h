#pragma once

// The item chunks (scripts, directories, files, links, tars) join the
// package library separately; until then the passes treat them as absent.
#if __has_include("installer/ScriptChunk.h")
#define QUORVANE_ITEM_CHUNKS 1
#include "installer/DirChunk.h"
#include "installer/FileChunk.h"
#include "installer/LinkChunk.h"
#include "installer/ScriptChunk.h"
#include "installer/TarChunk.h"
#endif
