quorvane_benchmark(StreamingBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StreamingBench.cpp LIBS QuorvaneEngine)
