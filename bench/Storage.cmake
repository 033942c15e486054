# Storing and recalling through the arena, and reading one collection member,
# each beside a plain protobuf parse of the same bytes.
if(TARGET QuorvaneStorageTestSupport)
  quorvane_benchmark(StorageBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StorageBench.cpp
    LIBS QuorvaneStorageTestSupport QuorvaneStorage)
  if(TARGET StorageBench)
    target_include_directories(StorageBench PRIVATE ${PROJECT_SOURCE_DIR}/core/Storage/tests)
  endif()
endif()
