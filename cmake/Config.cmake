# Turns the build settings into generated sources read by config/. The
# program's own settings go into every target through vask_core; the update
# test build gets a second set (see the end of the top-level CMakeLists).
if(VASK_DEVELOPMENT)
  set(VASK_DEVELOPMENT_VALUE true)
else()
  set(VASK_DEVELOPMENT_VALUE false)
endif()

# vask_build_settings_source(OUT ENDPOINT PUBKEY_FILE NAME [VERSION])
function(vask_build_settings_source out endpoint pubkey_file name)
  if(ARGC GREATER 4)
    set(SETTINGS_APP_VERSION "${ARGV4}")
  else()
    set(SETTINGS_APP_VERSION "${VASK_APP_VERSION}")
  endif()
  file(READ "${pubkey_file}" SETTINGS_UPDATER_PUBKEY)
  string(STRIP "${SETTINGS_UPDATER_PUBKEY}" SETTINGS_UPDATER_PUBKEY)
  set(SETTINGS_UPDATER_ENDPOINT "${endpoint}")
  set(path "${CMAKE_BINARY_DIR}/generated/settings/${name}.cpp")
  configure_file("${CMAKE_SOURCE_DIR}/config/build_settings.cpp.in" "${path}" @ONLY)
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(VASK_APP_VERSION "0.5.417")
vask_build_settings_source(VASK_BUILD_SETTINGS_SOURCE "${VASK_UPDATER_ENDPOINT}" "${VASK_UPDATER_PUBKEY_FILE}"
  build_settings)
