quorvane_benchmark(DspTransferBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DspTransferBench.cpp LIBS QuorvaneEngine)
