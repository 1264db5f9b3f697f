# Helpers shared by every source folder.
#
#   qx_module(NAME LIBRARY sdk|media|none SOURCES ... [PUBLIC_INCLUDES ...] [DEPS ...]
#             [PRIVATE_DEPS ...] [DEFINES ...])
#     one static, position-independent library per source folder; LIBRARY names the
#     shared library it joins.
#   qx_unit_test(NAME SOURCES ... DEPS ... [LABELS ...] [INTEROP_CASES pattern ...])
#     a GoogleTest executable, each case registered with CTest (label unit unless LABELS
#     says otherwise); the cases matching an INTEROP_CASES pattern (gtest filter syntax,
#     e.g. Suite.Case or Suite.*) start an outside program and are labelled interop.
#   qx_fuzz_target(NAME SOURCES ... DEPS ...)
#     a libFuzzer target (only in the QX_FUZZ build); an "<ASSERT>" log line aborts it.

include_guard(GLOBAL)

function(qx_module name)
  cmake_parse_arguments(M "" "LIBRARY" "SOURCES;PUBLIC_INCLUDES;DEPS;PRIVATE_DEPS;DEFINES" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(M_PUBLIC_INCLUDES)
    target_include_directories(${name} PUBLIC ${M_PUBLIC_INCLUDES})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(M_DEPS)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  endif()
  if(M_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${M_PRIVATE_DEPS})
  endif()
  if(M_DEFINES)
    target_compile_definitions(${name} PUBLIC ${M_DEFINES})
  endif()
  if(M_LIBRARY STREQUAL "sdk")
    set_property(GLOBAL APPEND PROPERTY QX_SDK_MODULES ${name})
  elseif(M_LIBRARY STREQUAL "media")
    set_property(GLOBAL APPEND PROPERTY QX_MEDIA_MODULES ${name})
  elseif(NOT M_LIBRARY STREQUAL "none")
    message(FATAL_ERROR "qx_module(${name}): LIBRARY must be sdk, media or none")
  endif()
endfunction()

# Both shared libraries take every object of their modules (whole archive), so nothing that
# is exported but unreferenced inside the library is dropped.
function(qx_assemble_shared_libraries)
  get_property(sdk GLOBAL PROPERTY QX_SDK_MODULES)
  get_property(media GLOBAL PROPERTY QX_MEDIA_MODULES)
  set(empty ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)

  add_library(TovraMediaEngine SHARED ${empty})
  target_link_libraries(TovraMediaEngine PRIVATE -Wl,--whole-archive ${media} -Wl,--no-whole-archive)
  set_target_properties(TovraMediaEngine PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

  add_library(qxQuorvixClientSDK SHARED ${empty})
  target_link_libraries(qxQuorvixClientSDK PRIVATE -Wl,--whole-archive ${sdk} -Wl,--no-whole-archive TovraMediaEngine)
  set_target_properties(qxQuorvixClientSDK PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

  # Only the exported API leaves either library (the lists are in cmake/exports and the README).
  foreach(pair "TovraMediaEngine;media" "qxQuorvixClientSDK;sdk")
    list(GET pair 0 lib)
    list(GET pair 1 map)
    set(map ${CMAKE_SOURCE_DIR}/cmake/exports/${map}.map)
    target_link_options(${lib} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET ${lib} APPEND PROPERTY LINK_DEPENDS ${map})
    # The library's references to what it exports bind inside it, not through the PLT or the
    # GOT: an application's function (ulltoa, TimerCB) or data (g_TMEAndroidmodel) of the same
    # name cannot replace the library's own.
    target_link_options(${lib} PRIVATE -Wl,-Bsymbolic)
  endforeach()

  if(NOT QX_SANITIZE AND NOT QX_FUZZ AND NOT QX_TSAN)
    target_link_options(TovraMediaEngine PRIVATE -Wl,--no-undefined)
    target_link_options(qxQuorvixClientSDK PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

function(qx_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS;INTEROP_CASES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} qx_test_support GTest::gtest GTest::gmock)
  get_property(plain GLOBAL PROPERTY QX_PLAIN_LINK)
  if(plain)
    target_link_options(${name} PRIVATE ${plain})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  set(common DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(env ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(T_INTEROP_CASES)
    list(JOIN T_INTEROP_CASES ":" cases)
    gtest_discover_tests(${name} ${common} TEST_FILTER "-${cases}"
      PROPERTIES LABELS "${labels}" ${env})
    gtest_discover_tests(${name} ${common} TEST_FILTER "${cases}"
      PROPERTIES LABELS interop ${env})
  else()
    gtest_discover_tests(${name} ${common} PROPERTIES LABELS "${labels}" ${env})
  endif()
endfunction()

function(qx_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/AssertIsCrash.cpp)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# qx_add_module_tree(DIR): adds every folder below DIR that holds a CMakeLists.txt and has no
# ancestor below DIR that holds one (a module owns its sub-folders). New modules need no edit
# of a parent file.
# A DIR with its own CMakeLists.txt is one module and owns everything below it. EXCLUDE names
# sub-folders (relative to DIR) left out.
function(qx_add_module_tree dir)
  cmake_parse_arguments(T "" "" "EXCLUDE" ${ARGN})
  set(root ${CMAKE_SOURCE_DIR}/${dir})
  if(NOT IS_DIRECTORY ${root})
    return()
  endif()
  if(EXISTS ${root}/CMakeLists.txt)
    add_subdirectory(${root} ${CMAKE_BINARY_DIR}/${dir})
    return()
  endif()
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(f ${lists})
    set(skip OFF)
    foreach(x ${T_EXCLUDE})
      string(FIND "${f}" "${root}/${x}/" at)
      if(at EQUAL 0)
        set(skip ON)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    get_filename_component(d ${f} DIRECTORY)
    set(p ${d})
    set(owned OFF)
    while(TRUE)
      get_filename_component(p ${p} DIRECTORY)
      string(LENGTH "${p}" plen)
      string(LENGTH "${root}" rlen)
      if(plen LESS_EQUAL rlen)
        break()
      endif()
      if(EXISTS ${p}/CMakeLists.txt)
        set(owned ON)
        break()
      endif()
    endwhile()
    if(NOT owned)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
      add_subdirectory(${d} ${CMAKE_BINARY_DIR}/${rel})
    endif()
  endforeach()
endfunction()
