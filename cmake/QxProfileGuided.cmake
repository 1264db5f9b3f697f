# Profile-guided Release builds (GCC). The message reader and writer run more distinct code per
# message than the instruction cache holds; with the counts of a training run the compiler
# keeps the hot paths together and moves the rarely taken ones out of their lines.
#
# A nested build of the same tree in <build>/profile-training compiles the libraries given to
# qx_profile_guided with counters, runs tools/profile-training over its messages and leaves the counts in
# <build>/profile-training/counts; the libraries of this build are then compiled with them.
# Code the training does not reach is optimised as without counts (-fprofile-partial-training).
# Both builds also optimise the two libraries at link time, so what the counts say reaches
# across files (the reader's steps and the base library's strings and allocator live apart).
# Their objects keep plain code beside it: the shared libraries and the benchmarks link them
# whole-program, the unit tests link the plain code (-fno-lto: a link-time pass per test
# executable would cost minutes).
# QX_PROFILE_STAGE is "train" only inside the nested build.

option(QX_PROFILE_GUIDED
       "Release builds with GCC: compile the SIP message and base libraries with the counts of a training run"
       ON)

function(qx_profile_guided)
  file(REAL_PATH "${CMAKE_BINARY_DIR}" top)
  if(QX_PROFILE_STAGE STREQUAL "train")
    foreach(t ${ARGN})
      set_property(TARGET ${t} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
      target_compile_options(${t} PRIVATE -ffat-lto-objects -fprofile-generate=${QX_PROFILE_DIR}
                                          -fprofile-update=single -fprofile-prefix-path=${top})
    endforeach()
    add_subdirectory(${CMAKE_SOURCE_DIR}/tools/profile-training
                     ${CMAKE_BINARY_DIR}/profile-training-run)
    return()
  endif()
  if(NOT QX_PROFILE_GUIDED OR NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR
     NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 11 OR
     QX_SANITIZE OR QX_FUZZ OR QX_TSAN OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  include(CheckIPOSupported)
  check_ipo_supported(RESULT ipo OUTPUT why LANGUAGES CXX)
  if(NOT ipo)
    message(STATUS "profile-guided build left out: no link-time optimisation (${why})")
    return()
  endif()

  include(ExternalProject)
  set(nested ${top}/profile-training)
  set(counts ${nested}/counts)
  set(stamp ${nested}/counts.stamp)
  set(args -DQX_PROFILE_STAGE=train -DQX_PROFILE_DIR=${counts} -DQX_PROFILE_STAMP=${stamp}
           -DQX_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
           -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
  # The nested objects must be compiled as these are, counters apart, or the counts do not fit.
  foreach(v CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_C_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELEASE
            CMAKE_EXE_LINKER_FLAGS CMAKE_TOOLCHAIN_FILE)
    if(DEFINED ${v})
      list(APPEND args "-D${v}=${${v}}")
    endif()
  endforeach()
  ExternalProject_Add(qx_profile_training
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${nested}
    CMAKE_ARGS ${args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target qx_profile_counts
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${stamp})
  foreach(t ${ARGN})
    set_property(TARGET ${t} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
    add_dependencies(${t} qx_profile_training)
    # A missing count file means the two builds no longer name their objects alike: fail.
    target_compile_options(${t} PRIVATE -ffat-lto-objects -fprofile-use=${counts}
                                        -fprofile-prefix-path=${top} -fprofile-partial-training
                                        -Werror=missing-profile)
    get_target_property(sources ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    set_property(SOURCE ${sources} DIRECTORY ${dir} APPEND PROPERTY OBJECT_DEPENDS ${stamp})
  endforeach()
  set_property(GLOBAL PROPERTY QX_PLAIN_LINK -fno-lto)
endfunction()
