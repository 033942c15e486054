quorvane_benchmark(SoundDatabaseBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SoundDatabaseBench.cpp
  LIBS QuorvaneDatabase SQLite::SQLite3)
quorvane_benchmark(SoundLibraryImportBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SoundLibraryImportBench.cpp
  LIBS QuorvaneDatabase OpenSSL::Crypto)
