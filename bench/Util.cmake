quorvane_benchmark(UtilBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/UtilBench.cpp LIBS QuorvaneUtil)
quorvane_benchmark(HeapBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HeapBench.cpp LIBS QuorvaneUtil PkgConfig::TCMALLOC)
quorvane_benchmark(TaskQueueBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TaskQueueBench.cpp LIBS QuorvaneUtil QuorvaneHeapCallCounter)
