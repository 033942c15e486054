quorvane_benchmark(SoundModelBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SoundModelBench.cpp LIBS QuorvaneBank)
quorvane_benchmark(PerformanceBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PerformanceBench.cpp LIBS QuorvaneBank QuorvaneHeapCallCounter)
quorvane_benchmark(TrackBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TrackBench.cpp LIBS QuorvaneBank QuorvaneHeapCallCounter)
