# Checks with `nm -D` that libqxQuorvixClientSDK exports the ZT_* platform functions and
# libTovraMediaEngine the QX_* ones, that neither exports the other's prefix or any class of
# the runtime, and that neither needs a ZT_/QX_ symbol from elsewhere.
# Run as: cmake -DSDK_LIB=... -DMEDIA_LIB=... -P CheckExportedSymbols.cmake

set(both_names
  file_open file_read file_write file_seek file_tell file_flush file_close
  thread_mutex_init thread_mutex_lock thread_mutex_unlock thread_mutex_destroy
  thread_create thread_join thread_detach thread_gettid
  net_socket net_close net_bind net_sendto net_recvfrom net_select
  net_getsockname net_getpeername net_getsockopt net_setsockopt
  time_gettick time_getlocal time_getutc log_out)
set(sdk_only_names
  net_setnonblock net_listen net_shutdown net_connect net_send net_recv net_accept
  net_getNetError net_printerror net_getlastneterror net_htonll net_ntohll
  net_getifaddrs_android net_freeifaddrs_android
  time_getNtp time_msleep atomic_inc atomic_dec)

function(dyn_symbols lib mode out)
  execute_process(COMMAND nm -D ${mode} ${lib} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm -D ${mode} ${lib} failed (${rc})")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(names "")
  foreach(l ${lines})
    string(REGEX REPLACE "^.* " "" n "${l}")
    list(APPEND names ${n})
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(failures "")
function(expect_defined names lib prefix)
  foreach(n ${ARGN})
    list(FIND names "${prefix}${n}" at)
    if(at LESS 0)
      string(APPEND failures "\n  ${lib}: expected ${prefix}${n} exported, it is not")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
function(expect_none names lib regex what)
  foreach(n ${names})
    if(n MATCHES "${regex}")
      string(APPEND failures "\n  ${lib}: ${what}: ${n}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

dyn_symbols(${SDK_LIB} --defined-only sdk_defined)
dyn_symbols(${MEDIA_LIB} --defined-only media_defined)
dyn_symbols(${SDK_LIB} --undefined-only sdk_undefined)
dyn_symbols(${MEDIA_LIB} --undefined-only media_undefined)

expect_defined("${sdk_defined}" ${SDK_LIB} ZT_ ${both_names} ${sdk_only_names})
expect_defined("${media_defined}" ${MEDIA_LIB} QX_ ${both_names})
expect_none("${sdk_defined}" ${SDK_LIB} "^QX_" "exports the media engine's prefix")
expect_none("${media_defined}" ${MEDIA_LIB} "^ZT_" "exports the client SDK's prefix")
foreach(n ${sdk_only_names})
  expect_none("${media_defined}" ${MEDIA_LIB} "^QX_${n}$" "exports a function the media build does not have")
endforeach()
# Runtime classes (mangled names of ZT* classes) stay hidden in both.
expect_none("${sdk_defined}" ${SDK_LIB} "^_Z.*[0-9]ZT[A-Za-z]" "exports a runtime class symbol")
expect_none("${media_defined}" ${MEDIA_LIB} "^_Z.*[0-9]ZT[A-Za-z]" "exports a runtime class symbol")
# Neither binds to a platform function or runtime symbol found in another object.
expect_none("${sdk_undefined}" ${SDK_LIB} "^(ZT_|QX_)|[0-9]ZT[A-Za-z]" "binds to a foreign copy")
expect_none("${media_undefined}" ${MEDIA_LIB} "^(ZT_|QX_)|[0-9]ZT[A-Za-z]" "binds to a foreign copy")

if(failures)
  message(FATAL_ERROR "exported symbols are wrong:${failures}")
endif()
list(LENGTH sdk_defined ns)
list(LENGTH media_defined nm)
message(STATUS "ok: ${SDK_LIB} (${ns} symbols) and ${MEDIA_LIB} (${nm} symbols)")
