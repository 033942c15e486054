# An rpc round trip through stub, broker, server worker and back, beside a
# bare DEALER/ROUTER echo of the same frames, empty and with 1 MiB.
if(TARGET QuorvaneAPITestSupport)
  quorvane_benchmark(RpcBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RpcBench.cpp
    LIBS QuorvaneAPITestSupport PkgConfig::ZMQ)
endif()
