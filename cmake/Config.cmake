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
  # The voice test build sets these three before calling.
  if(NOT DEFINED SETTINGS_VOICE_CALL_URL)
    set(SETTINGS_VOICE_CALL_URL "${VASK_VOICE_CALL_URL}")
  endif()
  if(NOT DEFINED SETTINGS_VOICE_ICE_SERVERS)
    set(SETTINGS_VOICE_ICE_SERVERS "${VASK_VOICE_ICE_SERVERS}")
  endif()
  if(NOT DEFINED SETTINGS_VOICE_TEST_MEDIA)
    set(SETTINGS_VOICE_TEST_MEDIA false)
  endif()
  # The card script: the provider's own address unless the caller names a
  # stand-in (test programs only).
  if(DEFINED VASK_CARD_SCRIPT_URL)
    set(SETTINGS_CARD_SCRIPT_URL "${VASK_CARD_SCRIPT_URL}")
  else()
    set(SETTINGS_CARD_SCRIPT_URL "https://js.stripe.com/v3/")
  endif()
  set(path "${CMAKE_BINARY_DIR}/generated/settings/${name}.cpp")
  configure_file("${CMAKE_SOURCE_DIR}/config/build_settings.cpp.in" "${path}" @ONLY)
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(VASK_APP_VERSION "0.5.417")
vask_build_settings_source(VASK_BUILD_SETTINGS_SOURCE "${VASK_UPDATER_ENDPOINT}" "${VASK_UPDATER_PUBKEY_FILE}"
  build_settings)
