quorvane_benchmark(UtilBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/UtilBench.cpp LIBS QuorvaneUtil)
