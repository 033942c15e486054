quorvane_benchmark(InstallerBench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/InstallerBench.cpp LIBS QuorvaneInstaller)
