# The service engines' tests bring the SIP stack up on loopback with the helpers of the stack's
# own tests (kernel peer, loopback stack, sipp runner).
function(engine_unit_test name)
  cmake_parse_arguments(E "" "" "SOURCES;DEPS;INTEROP_CASES" ${ARGN})
  set(extra)
  if(E_INTEROP_CASES)
    set(extra INTEROP_CASES ${E_INTEROP_CASES})
  endif()
  qx_unit_test(${name} SOURCES ${E_SOURCES} DEPS ${E_DEPS} qx_sipapi qx_authapi ${extra})
  target_include_directories(${name} PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/Engine
    ${CMAKE_SOURCE_DIR}/tests/2_Library/04_0_ZIDAziz/SipApi
    ${CMAKE_SOURCE_DIR}/2_Library/04_0_ZIDAziz/SipApi
    ${CMAKE_SOURCE_DIR}/2_Library/04_0_ZIDAziz/KorvaneApi)
endfunction()
