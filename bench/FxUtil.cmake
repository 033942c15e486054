quorvane_benchmark(FxUtilBench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FxUtilBench.cpp
  LIBS QuorvaneFxUtil QuorvaneParameterDescriptors)
