# An rpc round trip through stub, broker, server worker and back, beside a
# bare DEALER/ROUTER echo of the same frames, empty and with 1 MiB.
if(TARGET QuorvaneAPITestSupport)
  quorvane_benchmark(RpcBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RpcBench.cpp
    LIBS QuorvaneAPITestSupport PkgConfig::ZMQ)
endif()
# keltrix's share of a core with a performance loaded, and SetValue calls
# from one, three and eight clients; briefly here, fully by bench/api-load.py
# (README).
if(QUORVANE_BUILD_TESTS AND TARGET keltrix AND TARGET JexBelvontaineDsp)
  quorvane_add_test(NAME ApiLoad.smoke SERIAL LABELS bench
    COMMAND ${QUORVANE_PROTOBUF_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/api-load.py --build ${PROJECT_BINARY_DIR}
      --keltrix $<TARGET_FILE:keltrix> --dsp $<TARGET_FILE:JexBelvontaineDsp> --seconds 1 --call-seconds 0.5
      --no-slice)
endif()
