quorvane_benchmark(DspTransferBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DspTransferBench.cpp LIBS QuorvaneEngine)
quorvane_benchmark(SubRateSliceBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SubRateSliceBench.cpp LIBS QuorvaneEngine)
