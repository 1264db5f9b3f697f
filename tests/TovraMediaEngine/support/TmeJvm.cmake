# JVM tests of the media engine: tme_jvm_test(NAME SOURCES ... DEFINES ...) is an interop test
# that finds the JDK's javac and java, the engine's Java sources and, in a sanitizer build, the
# sanitizer runtime the JVM must preload.
include_guard(GLOBAL)

find_program(TME_JAVAC javac HINTS ${JAVA_HOME}/bin REQUIRED)
find_program(TME_JAVA java HINTS ${JAVA_HOME}/bin REQUIRED)
# Cached: the guard runs this once, and every folder that includes it needs the value.
set(preload "")
if(QX_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE preload OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(TME_JVM_PRELOAD "${preload}" CACHE INTERNAL "sanitizer runtime a JVM test preloads")

function(tme_jvm_test name)
  cmake_parse_arguments(J "" "" "SOURCES;DEFINES;DEPENDS" ${ARGN})
  qx_unit_test(${name} SOURCES ${J_SOURCES} DEPS qx_export LABELS interop)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/TovraMediaEngine/support)
  if(J_DEPENDS)
    add_dependencies(${name} ${J_DEPENDS})
  endif()
  target_compile_definitions(${name} PRIVATE
    TME_JAVA_SOURCES="${CMAKE_SOURCE_DIR}/java"
    TME_TEST_JAVA="${CMAKE_CURRENT_SOURCE_DIR}/java"
    TME_JAVAC="${TME_JAVAC}"
    TME_JAVA="${TME_JAVA}"
    TME_PRELOAD="${TME_JVM_PRELOAD}"
    ${J_DEFINES})
endfunction()
