# Shared build rules. Every library folder calls quorvane_library(); tests
# beside it call quorvane_tests(); benchmarks in bench/ call quorvane_benchmark().

set(QUORVANE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${QUORVANE_GENERATED_DIR})
# Schemas import each other relative to these roots ("Parameter/Value.proto").
set(QUORVANE_SCHEMA_ROOTS
  ${PROJECT_SOURCE_DIR}/core
  ${PROJECT_SOURCE_DIR}/application/Products/M27350
  ${PROJECT_SOURCE_DIR})

set(QUORVANE_WARNINGS -Wall -Wextra)

# Compile options by kind of target, for RelWithDebInfo (other build types
# stay as CMake has them; QUORVANE_FULL_DEBUG_INFO gives plain -O2 -g
# everywhere). Tests spend their compile time parsing and run briefly: -O0
# (no less to compile than -Og, and the code runs as written) with line
# tables. Libraries and programs keep -O2 with line tables only,
# which is all CI uses. Benchmarks keep -O2, since they measure.
set(_quorvane_lean "$<AND:$<CONFIG:RelWithDebInfo>,$<NOT:$<BOOL:${QUORVANE_FULL_DEBUG_INFO}>>>")
set(QUORVANE_LIBRARY_OPTIONS "$<${_quorvane_lean}:-g1>")
set(QUORVANE_PROGRAM_OPTIONS "$<${_quorvane_lean}:-g1>")
set(QUORVANE_TEST_OPTIONS "$<${_quorvane_lean}:-O0>" "$<${_quorvane_lean}:-g1>")
# protoc's output goes unchecked by AddressSanitizer and UBSan, like the
# protobuf runtime it calls: checking it took about a fifth of that build.
set(QUORVANE_MESSAGES_OPTIONS ${QUORVANE_LIBRARY_OPTIONS})
set(QUORVANE_MESSAGES_PCH Library)
if(QUORVANE_ASAN)
  list(APPEND QUORVANE_MESSAGES_OPTIONS -fno-sanitize=all -O1)
  set(QUORVANE_MESSAGES_PCH Messages)
endif()

# Precompiled headers. A precompiled header serves only compiles with the
# options, definitions and position-independence it was made with, so each
# family of targets has one owner that builds it (QuorvanePch<family>) and
# the family's targets reuse it; each of them links the family's libraries
# so that their third-party definitions match the owner's.
# quorvane_pch_family(<family> KIND LIBRARY|MESSAGES|PROGRAM|TEST [LINK ...] HEADERS ...)
function(quorvane_pch_family family)
  cmake_parse_arguments(ARG "" "KIND" "LINK;HEADERS" ${ARGN})
  set_property(GLOBAL PROPERTY QUORVANE_PCH_${family}_LINK ${ARG_LINK})
  if(NOT QUORVANE_PRECOMPILED_HEADERS)
    return()
  endif()
  set(owner QuorvanePch${family})
  # The headers are C++ ones; the C header, for C sources in the family,
  # is all but empty.
  set(sources)
  foreach(ext cpp c)
    set(source ${PROJECT_BINARY_DIR}/pch/${family}.${ext})
    file(CONFIGURE OUTPUT ${source} CONTENT "/* Builds the precompiled headers of the ${family} targets. */\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(${owner} OBJECT ${sources})
  _quorvane_kind_options(${owner} ${ARG_KIND})
  if(NOT ARG_KIND MATCHES "^(LIBRARY|MESSAGES)$")
    # Made like the objects of an executable.
    set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${owner} PRIVATE -fPIE)
  endif()
  target_link_libraries(${owner} PRIVATE ${ARG_LINK} Threads::Threads)
  set(headers)
  foreach(header IN LISTS ARG_HEADERS)
    string(REPLACE ">" "$<ANGLE-R>" header "${header}")
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${owner} PRIVATE ${headers} "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>")
endfunction()

function(_quorvane_kind_options target kind)
  target_compile_options(${target} PRIVATE ${QUORVANE_${kind}_OPTIONS})
endfunction()

function(_quorvane_use_pch target family)
  if(family STREQUAL "NONE")
    return()
  endif()
  get_property(known GLOBAL PROPERTY QUORVANE_PCH_${family}_LINK SET)
  if(NOT known)
    message(FATAL_ERROR "${target}: no precompiled-header family ${family}")
  endif()
  get_property(link GLOBAL PROPERTY QUORVANE_PCH_${family}_LINK)
  target_link_libraries(${target} PRIVATE ${link})
  if(QUORVANE_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM QuorvanePch${family})
  endif()
endfunction()

function(_quorvane_schema_relative file out)
  get_filename_component(abs ${file} ABSOLUTE)
  foreach(root IN LISTS QUORVANE_SCHEMA_ROOTS)
    cmake_path(IS_PREFIX root ${abs} NORMALIZE inside)
    if(inside)
      file(RELATIVE_PATH rel ${root} ${abs})
      set(${out} ${rel} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "schema ${file} lies outside the schema roots")
endfunction()

# quorvane_protos(<target> [BATCHED] <file.proto>...): generated into
# generated/<rel>.pb.*. BATCHED: the target holds generated sources only,
# which then compile in unity batches (their file-level names made unique).
function(quorvane_protos target)
  cmake_parse_arguments(ARG "BATCHED" "" "" ${ARGN})
  set(includes)
  foreach(root IN LISTS QUORVANE_SCHEMA_ROOTS)
    if(IS_DIRECTORY ${root})
      list(APPEND includes -I ${root})
    endif()
  endforeach()
  foreach(proto IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(abs ${proto} ABSOLUTE)
    _quorvane_schema_relative(${abs} rel)
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    string(MAKE_C_IDENTIFIER ${stem} id)
    set(cc ${QUORVANE_GENERATED_DIR}/${stem}.pb.cc)
    set(h ${QUORVANE_GENERATED_DIR}/${stem}.pb.h)
    add_custom_command(
      OUTPUT ${cc} ${h}
      COMMAND protobuf::protoc --cpp_out=${QUORVANE_GENERATED_DIR} ${includes} ${abs}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${cc} -DID=${id} -P ${PROJECT_SOURCE_DIR}/cmake/UniqueProtoNames.cmake
      DEPENDS ${abs} protobuf::protoc ${PROJECT_SOURCE_DIR}/cmake/UniqueProtoNames.cmake
      COMMENT "protoc ${rel}"
      VERBATIM)
    target_sources(${target} PRIVATE ${cc} ${h})
    if(NOT ARG_BATCHED)
      # Beside hand-written sources, alone and without warnings.
      set_source_files_properties(${cc} PROPERTIES COMPILE_OPTIONS "-w" SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  if(ARG_BATCHED)
    target_compile_options(${target} PRIVATE -w)
  endif()
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
endfunction()

# A Python with the protocol-buffer runtime runs the service generator and
# the Python peers of the RPC tests (Debian's python3-protobuf and
# python3-zmq live with the system interpreter).
set(QUORVANE_PROTOBUF_PYTHON "")
foreach(candidate IN ITEMS ${Python3_EXECUTABLE} /usr/bin/python3)
  if(NOT QUORVANE_PROTOBUF_PYTHON AND EXISTS ${candidate})
    execute_process(COMMAND ${candidate} -c "import google.protobuf.compiler.plugin_pb2"
      RESULT_VARIABLE _quorvane_python_rc OUTPUT_QUIET ERROR_QUIET)
    if(_quorvane_python_rc EQUAL 0)
      set(QUORVANE_PROTOBUF_PYTHON ${candidate})
    endif()
  endif()
endforeach()
if(NOT QUORVANE_PROTOBUF_PYTHON)
  message(FATAL_ERROR "No Python with the protocol-buffer runtime (python3-protobuf)")
endif()
set(QUORVANE_RPCZ_GENERATOR ${PROJECT_SOURCE_DIR}/core/API/tools/protoc-gen-rpcz.py)
set(QUORVANE_RPCZ_PLUGIN ${PROJECT_BINARY_DIR}/tools/protoc-gen-rpcz)
file(WRITE ${QUORVANE_RPCZ_PLUGIN}.in "#!/bin/sh\nexec \"${QUORVANE_PROTOBUF_PYTHON}\" \"${QUORVANE_RPCZ_GENERATOR}\" \"$@\"\n")
file(COPY_FILE ${QUORVANE_RPCZ_PLUGIN}.in ${QUORVANE_RPCZ_PLUGIN} ONLY_IF_DIFFERENT)
file(CHMOD ${QUORVANE_RPCZ_PLUGIN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

# quorvane_rpc_services(<target> <file.proto>...): for every service of the
# schemas, the service base and the stub, generated into
# generated/<rel>.rpcz.*; the schemas' messages come from quorvane_protos.
function(quorvane_rpc_services target)
  set(includes)
  foreach(root IN LISTS QUORVANE_SCHEMA_ROOTS)
    if(IS_DIRECTORY ${root})
      list(APPEND includes -I ${root})
    endif()
  endforeach()
  foreach(proto IN LISTS ARGN)
    get_filename_component(abs ${proto} ABSOLUTE)
    _quorvane_schema_relative(${abs} rel)
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    set(cc ${QUORVANE_GENERATED_DIR}/${stem}.rpcz.cc)
    set(h ${QUORVANE_GENERATED_DIR}/${stem}.rpcz.h)
    add_custom_command(
      OUTPUT ${cc} ${h}
      COMMAND protobuf::protoc --plugin=protoc-gen-rpcz=${QUORVANE_RPCZ_PLUGIN}
        --rpcz_out=${QUORVANE_GENERATED_DIR} ${includes} ${abs}
      DEPENDS ${abs} protobuf::protoc ${QUORVANE_RPCZ_GENERATOR}
      COMMENT "rpcz services ${rel}"
      VERBATIM)
    target_sources(${target} PRIVATE ${cc} ${h})
    set_source_files_properties(${cc} PROPERTIES COMPILE_OPTIONS "-w" SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()

# quorvane_python_protos(<target> <file.proto>...): <rel>_pb2.py modules under
# python/ in the build folder, for the Python peers of tests and tools
# ("import API.proto.rpcz_pb2" with python/ on the path).
set(QUORVANE_PYTHON_DIR ${PROJECT_BINARY_DIR}/python)
file(MAKE_DIRECTORY ${QUORVANE_PYTHON_DIR})
function(quorvane_python_protos target)
  set(includes)
  foreach(root IN LISTS QUORVANE_SCHEMA_ROOTS)
    if(IS_DIRECTORY ${root})
      list(APPEND includes -I ${root})
    endif()
  endforeach()
  set(outputs)
  foreach(proto IN LISTS ARGN)
    get_filename_component(abs ${proto} ABSOLUTE)
    _quorvane_schema_relative(${abs} rel)
    string(REGEX REPLACE "\\.proto$" "" stem ${rel})
    set(py ${QUORVANE_PYTHON_DIR}/${stem}_pb2.py)
    add_custom_command(
      OUTPUT ${py}
      COMMAND protobuf::protoc --python_out=${QUORVANE_PYTHON_DIR} ${includes} ${abs}
      DEPENDS ${abs} protobuf::protoc
      COMMENT "protoc (Python) ${rel}"
      VERBATIM)
    list(APPEND outputs ${py})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# quorvane_flatbuffers(<target> <file.fbs>...): generated into generated/<rel>_generated.h
function(quorvane_flatbuffers target)
  foreach(fbs IN LISTS ARGN)
    get_filename_component(abs ${fbs} ABSOLUTE)
    _quorvane_schema_relative(${abs} rel)
    get_filename_component(reldir ${rel} DIRECTORY)
    get_filename_component(name ${rel} NAME_WE)
    set(h ${QUORVANE_GENERATED_DIR}/${reldir}/${name}_generated.h)
    add_custom_command(
      OUTPUT ${h}
      COMMAND ${FLATC} --cpp --scoped-enums -o ${QUORVANE_GENERATED_DIR}/${reldir} ${abs}
      DEPENDS ${abs}
      COMMENT "flatc ${rel}"
      VERBATIM)
    target_sources(${target} PRIVATE ${h})
  endforeach()
  target_link_libraries(${target} PUBLIC flatbuffers::flatbuffers)
endfunction()

# quorvane_messages(<target> PROTOS ... [DEPENDS <message libraries>]): one
# subsystem's schemas as a library of their own (see cmake/Messages.cmake).
function(quorvane_messages target)
  cmake_parse_arguments(ARG "" "" "PROTOS;DEPENDS" ${ARGN})
  add_library(${target} STATIC)
  _quorvane_common(${target} KIND MESSAGES PCH ${QUORVANE_MESSAGES_PCH})
  quorvane_protos(${target} BATCHED ${ARG_PROTOS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  foreach(proto IN LISTS ARG_PROTOS)
    get_filename_component(abs ${proto} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY QUORVANE_MESSAGE_PROTOS ${abs})
  endforeach()
endfunction()

# _quorvane_common(<target> [KIND LIBRARY|MESSAGES|PROGRAM|TEST] [PCH <family>|NONE] [NO_UNITY])
# Kind and family default by the target's type: a library builds as one of
# the family Library, an executable as a program without a precompiled
# header. Libraries and tests compile their sources in batches (unity
# build) unless NO_UNITY: each batch pays the precompiled header's loading
# and this project's headers once. So the sources of one library or test
# executable must not define one name twice, in an anonymous namespace
# included.
function(_quorvane_common target)
  cmake_parse_arguments(ARG "NO_UNITY" "KIND;PCH" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(NOT ARG_KIND)
    if(type STREQUAL "EXECUTABLE")
      set(ARG_KIND PROGRAM)
    else()
      set(ARG_KIND LIBRARY)
    endif()
  endif()
  if(NOT ARG_PCH)
    if(ARG_KIND STREQUAL "LIBRARY")
      set(ARG_PCH Library)
    else()
      set(ARG_PCH NONE)
    endif()
  endif()
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR}/core
    ${PROJECT_SOURCE_DIR}
    ${QUORVANE_GENERATED_DIR})
  target_compile_options(${target} PRIVATE ${QUORVANE_WARNINGS})
  _quorvane_kind_options(${target} ${ARG_KIND})
  _quorvane_use_pch(${target} "${ARG_PCH}")
  if(QUORVANE_UNITY_BUILD AND NOT ARG_NO_UNITY AND ARG_KIND MATCHES "^(LIBRARY|MESSAGES|TEST)$")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVANE_UNITY_BATCH_SIZE})
    # A batch includes its sources, so GCC takes a class using an anonymous
    # namespace for one in a header.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# quorvane_library(<target> [SOURCES ...] [PROTOS ...] [FBS ...]
#                  [DEPENDS ...] [PRIVATE_DEPENDS ...] [PCH <family>|NONE] [NO_UNITY])
# Sources, schemas and flat schemas default to those of the calling folder.
# A library that depends on nothing uses no precompiled header. NO_UNITY
# compiles each source alone (for sources that do not compile together).
function(quorvane_library target)
  cmake_parse_arguments(ARG "NO_UNITY" "PCH" "SOURCES;PROTOS;FBS;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(NOT ARG_PROTOS)
    file(GLOB ARG_PROTOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.proto)
    # Schemas of a message library are compiled there only.
    get_property(claimed GLOBAL PROPERTY QUORVANE_MESSAGE_PROTOS)
    if(ARG_PROTOS AND claimed)
      list(REMOVE_ITEM ARG_PROTOS ${claimed})
    endif()
  endif()
  if(NOT ARG_FBS)
    file(GLOB ARG_FBS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.fbs)
  endif()
  if(NOT ARG_PCH AND NOT ARG_DEPENDS AND NOT ARG_PRIVATE_DEPENDS AND NOT ARG_PROTOS)
    set(ARG_PCH NONE)
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  set(options)
  if(ARG_PCH)
    list(APPEND options PCH "${ARG_PCH}")
  endif()
  if(ARG_NO_UNITY)
    list(APPEND options NO_UNITY)
  endif()
  _quorvane_common(${target} ${options})
  if(ARG_PROTOS)
    quorvane_protos(${target} ${ARG_PROTOS})
  endif()
  if(ARG_FBS)
    quorvane_flatbuffers(${target} ${ARG_FBS})
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# quorvane_executable(<target> [SOURCES ...] [DEPENDS ...] [PCH <family>])
function(quorvane_executable target)
  cmake_parse_arguments(ARG "" "PCH" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_PCH)
    set(ARG_PCH NONE)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  _quorvane_common(${target} KIND PROGRAM PCH "${ARG_PCH}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} Threads::Threads)
endfunction()

# quorvane_tests(<name> [SOURCES ...] [LIBS ...] [LABELS ...] [PCH <family>|NONE])
# Sources default to tests/*.cpp of the calling folder. Files named
# *Concurrency*.cpp form a second executable labelled "concurrency", which
# the ThreadSanitizer run builds alone. Files named *RealTime*.cpp hold
# tests that pace themselves by the wall clock; they form their own
# executable whose tests run alone (RUN_SERIAL), so a loaded machine does
# not starve them.
function(quorvane_tests name)
  if(NOT QUORVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PCH" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_PCH)
    set(ARG_PCH Test)
  endif()
  set(common PCH ${ARG_PCH})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  set(plain)
  set(concurrent)
  set(realtime)
  set(realtimeConcurrent)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(base ${src} NAME)
    if(base MATCHES "RealTime" AND base MATCHES "Concurrency")
      list(APPEND realtimeConcurrent ${src})
    elseif(base MATCHES "RealTime")
      list(APPEND realtime ${src})
    elseif(base MATCHES "Concurrency")
      list(APPEND concurrent ${src})
    else()
      list(APPEND plain ${src})
    endif()
  endforeach()
  # The ThreadSanitizer build carries only the concurrency tests.
  if(plain AND NOT QUORVANE_TSAN)
    _quorvane_test_executable(${name} "${plain}" "${ARG_LIBS}" "${ARG_LABELS}" FALSE "${common}")
  endif()
  if(realtime AND NOT QUORVANE_TSAN)
    _quorvane_test_executable(${name}RealTime "${realtime}" "${ARG_LIBS}" "realtime;${ARG_LABELS}" TRUE "${common}")
  endif()
  if(concurrent)
    _quorvane_test_executable(${name}Concurrency "${concurrent}" "${ARG_LIBS}" "concurrency;${ARG_LABELS}" FALSE "${common}")
    add_dependencies(concurrency-tests ${name}Concurrency)
  endif()
  if(realtimeConcurrent)
    _quorvane_test_executable(${name}RealTimeConcurrency "${realtimeConcurrent}" "${ARG_LIBS}"
      "concurrency;realtime;${ARG_LABELS}" TRUE "${common}")
    add_dependencies(concurrency-tests ${name}RealTimeConcurrency)
  endif()
endfunction()

if(QUORVANE_BUILD_TESTS AND NOT TARGET concurrency-tests)
  add_custom_target(concurrency-tests)
endif()

# _quorvane_test_executable(<target> <sources> <libs> <labels> <serial> [<options of _quorvane_common>])
function(_quorvane_test_executable target sources libs labels serial)
  set(common PCH Test)
  if(ARGC GREATER 5)
    set(common ${ARGV5})
  endif()
  add_executable(${target} ${sources})
  _quorvane_common(${target} KIND TEST ${common})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    QUORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    QUORVANE_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${libs} GTest::gtest_main GTest::gmock Threads::Threads)
  set(properties TIMEOUT 300)
  if(serial)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(labels)
    string(REPLACE ";" "\\;" escaped "${labels}")
    list(APPEND properties LABELS "${escaped}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# quorvane_benchmark(<name> SOURCES ... [LIBS ...] [PCH <family>]): a Google Benchmark
# executable, also registered as a brief smoke run (label "bench").
function(quorvane_benchmark name)
  if(NOT QUORVANE_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PCH" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PCH)
    set(ARG_PCH Bench)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  _quorvane_common(${name} KIND PROGRAM PCH "${ARG_PCH}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  if(QUORVANE_BUILD_TESTS AND NOT QUORVANE_TSAN)
    add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001)
    set_tests_properties(${name}.smoke PROPERTIES LABELS bench TIMEOUT 600)
  endif()
endfunction()

# quorvane_add_test(NAME <name> COMMAND ... [LABELS ...] [WORKING_DIRECTORY dir] [SERIAL]):
# a plain CTest test (scripts, end-to-end runs); left out of the
# ThreadSanitizer build. SERIAL runs it alone (RUN_SERIAL), as a test paced
# by the wall clock wants.
function(quorvane_add_test)
  if(NOT QUORVANE_BUILD_TESTS OR QUORVANE_TSAN)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "NAME;WORKING_DIRECTORY" "COMMAND;LABELS" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600)
  if(ARG_SERIAL)
    set_tests_properties(${ARG_NAME} PROPERTIES RUN_SERIAL ON)
  endif()
endfunction()

# quorvane_fuzz_target(<name> [SOURCE <file.cpp>] [LIBS ...] [CORPUS <dir>] [MUTATIONS <n>]
#                      [PCH <family>])
# One source (default tests/fuzz/<name>Fuzz.cpp of the calling folder)
# defining LLVMFuzzerTestOneInput(const uint8_t*, size_t), fed outside
# bytes. Always built as the test executable <name>FuzzReplay
# (label "fuzz") that replays every file of its seed corpus (default
# tests/corpus/<name>/ of the calling folder) and <n> fixed-seed mutations
# of it (default 500), so CI runs it without a fuzzer; the target
# fuzz-replays builds these alone for the sanitizer pass. Configured with
# clang and QUORVANE_FUZZ, also the libFuzzer program <name>Fuzzer.
# Targets reading files include "FuzzInputFile.h" (cmake/fuzz).
function(quorvane_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS;MUTATIONS;PCH" "LIBS" ${ARGN})
  if(NOT ARG_SOURCE)
    set(ARG_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/${name}Fuzz.cpp)
  endif()
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/tests/corpus/${name})
  endif()
  get_filename_component(ARG_CORPUS ${ARG_CORPUS} ABSOLUTE)
  if(NOT ARG_MUTATIONS)
    set(ARG_MUTATIONS 500)
  endif()
  if(QUORVANE_BUILD_TESTS AND NOT QUORVANE_TSAN)
    # The replay itself is compiled once (QuorvaneFuzzReplay); what names
    # the target is a generated source of three constants.
    set(names ${PROJECT_BINARY_DIR}/fuzz/${name}FuzzReplayNames.cpp)
    file(CONFIGURE OUTPUT ${names} CONTENT
"namespace QuorvaneFuzzReplay
{
extern const char kName[] = \"${name}Fuzz\";
extern const char kCorpus[] = \"${ARG_CORPUS}\";
extern const int kMutations = ${ARG_MUTATIONS};
} // namespace QuorvaneFuzzReplay
")
    if(NOT ARG_PCH)
      set(ARG_PCH Test)
    endif()
    _quorvane_test_executable(${name}FuzzReplay
      "${ARG_SOURCE};${names};$<TARGET_OBJECTS:QuorvaneFuzzReplay>" "${ARG_LIBS}" "fuzz" FALSE "PCH;${ARG_PCH}")
    target_include_directories(${name}FuzzReplay PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz)
    add_dependencies(fuzz-replays ${name}FuzzReplay)
  endif()
  if(QUORVANE_FUZZ)
    add_executable(${name}Fuzzer ${ARG_SOURCE})
    _quorvane_common(${name}Fuzzer)
    target_include_directories(${name}Fuzzer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/cmake/fuzz)
    target_compile_definitions(${name}Fuzzer PRIVATE
      QUORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QUORVANE_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
    target_link_libraries(${name}Fuzzer PRIVATE ${ARG_LIBS} Threads::Threads)
    target_link_options(${name}Fuzzer PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name}Fuzzer)
  endif()
endfunction()

if(QUORVANE_BUILD_TESTS AND NOT TARGET fuzz-replays)
  add_custom_target(fuzz-replays)
endif()
if(QUORVANE_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()

# The precompiled-header families. Their headers are third-party ones that
# most of a family's sources parse anyway (through this project's headers or
# directly); a source still includes what it uses, as if there were none.
set(QUORVANE_PCH_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map>
  <memory> <mutex> <optional> <set> <sstream> <string> <unordered_map> <vector>)
set(QUORVANE_PCH_THIRD_PARTY_HEADERS
  <Poco/Exception.h> <Poco/Path.h> <Poco/Timestamp.h> <Poco/UUID.h>
  <boost/date_time/posix_time/posix_time_types.hpp> <boost/function.hpp>
  <boost/shared_ptr.hpp> <boost/thread/locks.hpp> <boost/thread/mutex.hpp>
  <boost/thread/recursive_mutex.hpp>
  <google/protobuf/arena.h> <google/protobuf/extension_set.h>
  <google/protobuf/generated_enum_reflection.h>
  <google/protobuf/generated_message_reflection.h>
  <google/protobuf/io/coded_stream.h> <google/protobuf/message.h>
  <google/protobuf/repeated_field.h> <google/protobuf/unknown_field_set.h>)
set(QUORVANE_PCH_THIRD_PARTY_LINK Boost::thread Boost::system Poco::Foundation protobuf::libprotobuf)

quorvane_pch_family(Library KIND LIBRARY
  LINK ${QUORVANE_PCH_THIRD_PARTY_LINK}
  HEADERS ${QUORVANE_PCH_STANDARD_HEADERS} ${QUORVANE_PCH_THIRD_PARTY_HEADERS})
if(NOT QUORVANE_MESSAGES_PCH STREQUAL "Library")
  quorvane_pch_family(Messages KIND MESSAGES
    LINK ${QUORVANE_PCH_THIRD_PARTY_LINK}
    HEADERS ${QUORVANE_PCH_STANDARD_HEADERS} ${QUORVANE_PCH_THIRD_PARTY_HEADERS})
endif()
if(QUORVANE_BUILD_TESTS)
  quorvane_pch_family(Test KIND TEST
    LINK ${QUORVANE_PCH_THIRD_PARTY_LINK} GTest::gtest
    HEADERS ${QUORVANE_PCH_STANDARD_HEADERS} <filesystem> <fstream> <thread>
      ${QUORVANE_PCH_THIRD_PARTY_HEADERS} <gtest/gtest.h>)
endif()
if(QUORVANE_BUILD_TESTS AND NOT QUORVANE_TSAN)
  # Made like the objects of a test executable, to share their
  # precompiled header.
  add_library(QuorvaneFuzzReplay OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz/FuzzReplay.cpp)
  set_target_properties(QuorvaneFuzzReplay PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(QuorvaneFuzzReplay PRIVATE -fPIE)
  _quorvane_common(QuorvaneFuzzReplay KIND TEST PCH Test)
  target_link_libraries(QuorvaneFuzzReplay PRIVATE GTest::gtest)
endif()
if(QUORVANE_BUILD_BENCH)
  quorvane_pch_family(Bench KIND PROGRAM
    LINK ${QUORVANE_PCH_THIRD_PARTY_LINK} benchmark::benchmark
    HEADERS ${QUORVANE_PCH_STANDARD_HEADERS} ${QUORVANE_PCH_THIRD_PARTY_HEADERS}
      <benchmark/benchmark.h>)
endif()
