# The client's proxies: the current value's text from the cache beside a
# local descriptor's conversion, a registered path's look-up beside a plain
# std::map find, and repeated SetValue calls of a pending value (counted).
if(TARGET QuorvaneAPIClient AND TARGET QuorvaneObjectServer)
  quorvane_benchmark(RemoteObjectBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RemoteObjectBench.cpp
    LIBS QuorvaneAPIClient QuorvaneObjectServer PkgConfig::ZMQ)
endif()
