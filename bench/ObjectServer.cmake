# A value change raised on a thread that counts as the sub-rate thread (with
# its heap calls, which are none) and its send by the publishing side,
# beside a bare send of the same bytes on a PUB socket.
if(TARGET QuorvaneObjectServer)
  quorvane_benchmark(ObjectServerBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ObjectServerBench.cpp
    LIBS QuorvaneObjectServer QuorvaneHeapCallCounter PkgConfig::ZMQ)
endif()

# The object service: a SetValue round trip through the sub-rate hand-off
# beside a bare request/reply round trip, and a digest built in a stack
# arena beside plain serialisation of the same message.
if(TARGET QuorvaneObjectServer)
  quorvane_benchmark(ObjectServiceBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ObjectServiceBench.cpp
    LIBS QuorvaneObjectServer PkgConfig::ZMQ)
endif()

# A page of 50 records read through the sound library service, less an
# empty round trip, beside the page's statement run by the sqlite3 C API.
if(TARGET QuorvaneObjectServer)
  quorvane_benchmark(LibraryPageBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LibraryPageBench.cpp
    LIBS QuorvaneObjectServer QuorvaneDatabase SQLite::SQLite3 PkgConfig::ZMQ)
endif()
