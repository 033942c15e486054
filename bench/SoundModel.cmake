quorvane_benchmark(SoundModelBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SoundModelBench.cpp LIBS QuorvaneBank)
