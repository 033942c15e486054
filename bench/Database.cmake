quorvane_benchmark(SoundDatabaseBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SoundDatabaseBench.cpp
  LIBS QuorvaneDatabase SQLite::SQLite3)
