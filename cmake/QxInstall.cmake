# The SDK as an application team takes it (cmake --install, tools/build --prefix): the two
# shared libraries, the exported headers alone, the Java classes in jars, and a CMake package
# (find_package(QuorvixSDK)) with the imported targets QuorvixSDK::qxQuorvixClientSDK and
# QuorvixSDK::TovraMediaEngine.
include_guard(GLOBAL)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers of the three exported APIs and what they include; nothing else is installed, so
# no internal header can be reached from them.
set(QX_EXPORTED_HEADERS
  include/QxExport.h
  Quorvix/04_stack/api/include/qxQuorvixApi.h
  TovraMediaEngine/tsMediaApi.h
  TovraMediaEngine/common/TsMediaTypes.h)
set(QX_EXPORTED_TOVRAAPI_HEADERS
  Engine/TovraApi/ImsApi/include/TovraApi/TsImsApi.h
  Engine/TovraApi/include/TovraApi/TsImsApiTypes.h)

function(qx_install_sdk)
  list(TRANSFORM QX_EXPORTED_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE top)
  list(TRANSFORM QX_EXPORTED_TOVRAAPI_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE tovra)
  install(FILES ${top} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${tovra} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/TovraApi)

  # The SDK finds the media engine beside itself.
  set_target_properties(qxQuorvixClientSDK PROPERTIES INSTALL_RPATH "$ORIGIN")
  foreach(lib qxQuorvixClientSDK TovraMediaEngine)
    target_include_directories(${lib} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    # A sanitizer build's libraries need the sanitizer's runtime in the application too.
    if(QX_TSAN)
      target_link_options(${lib} INTERFACE $<INSTALL_INTERFACE:-fsanitize=thread>)
    elseif(QX_SANITIZE)
      target_link_options(${lib} INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
    endif()
  endforeach()
  install(TARGETS TovraMediaEngine qxQuorvixClientSDK EXPORT QuorvixSDKTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT QuorvixSDKTargets NAMESPACE QuorvixSDK::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QuorvixSDK)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/QuorvixSDKConfig.cmake.in
    ${CMAKE_BINARY_DIR}/QuorvixSDKConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QuorvixSDK
    PATH_VARS CMAKE_INSTALL_DATADIR)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuorvixSDKConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/QuorvixSDKConfig.cmake ${CMAKE_BINARY_DIR}/QuorvixSDKConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QuorvixSDK)

  # The Java classes: the SDK's own, and the host's stand-in for the platform's drawing surface
  # in a jar of its own (an Android application has the platform's).
  find_package(Java 1.8 REQUIRED COMPONENTS Development)
  file(GLOB_RECURSE sdk_java CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/com/*.java)
  file(GLOB_RECURSE host_java CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/android/*.java)
  set(classes ${CMAKE_BINARY_DIR}/java-classes)
  set(sdk_jar ${CMAKE_BINARY_DIR}/quorvix-sdk.jar)
  set(host_jar ${CMAKE_BINARY_DIR}/quorvix-host.jar)
  add_custom_command(OUTPUT ${sdk_jar} ${host_jar}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
    COMMAND ${Java_JAVAC_EXECUTABLE} -nowarn --release 8 -Xlint:-options -d ${classes} ${sdk_java} ${host_java}
    COMMAND ${Java_JAR_EXECUTABLE} cf ${sdk_jar} -C ${classes} com
    COMMAND ${Java_JAR_EXECUTABLE} cf ${host_jar} -C ${classes} android
    DEPENDS ${sdk_java} ${host_java}
    COMMENT "Java classes of the SDK")
  add_custom_target(qx_java_jars ALL DEPENDS ${sdk_jar} ${host_jar})
  install(FILES ${sdk_jar} ${host_jar} DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endfunction()
