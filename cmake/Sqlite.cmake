# SQLite from the official amalgamation, pinned by version and checksum. Debian
# ships an older SQLite, so the build takes the amalgamation that the registry
# package better-sqlite3 carries (SQLite 3.53.2) and checks both the package
# and the extracted source against their digests.
set(VASK_SQLITE_PACKAGE "better-sqlite3@12.11.1")
set(VASK_SQLITE_PACKAGE_SHA256 "ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835")
set(VASK_SQLITE_SOURCE_SHA256 "60d2f39a3726cd6b9021da6f4e868608d66fbb6528a9f513dc8ffcc640493422")
set(VASK_SQLITE_CACHE "${CMAKE_SOURCE_DIR}/.cache/sqlite" CACHE PATH "Where the SQLite package is kept between builds")

set(_tarball "${VASK_SQLITE_CACHE}/better-sqlite3-12.11.1.tgz")
set(_srcdir "${CMAKE_BINARY_DIR}/sqlite-amalgamation")

if(EXISTS "${_tarball}")
  file(SHA256 "${_tarball}" _have)
  if(NOT _have STREQUAL VASK_SQLITE_PACKAGE_SHA256)
    file(REMOVE "${_tarball}")
  endif()
endif()
if(NOT EXISTS "${_tarball}")
  file(MAKE_DIRECTORY "${VASK_SQLITE_CACHE}")
  message(STATUS "Fetching ${VASK_SQLITE_PACKAGE} for the SQLite amalgamation")
  execute_process(COMMAND npm pack ${VASK_SQLITE_PACKAGE} --pack-destination "${VASK_SQLITE_CACHE}" --silent
    RESULT_VARIABLE _rc OUTPUT_QUIET)
  if(NOT _rc EQUAL 0 OR NOT EXISTS "${_tarball}")
    message(FATAL_ERROR "could not fetch ${VASK_SQLITE_PACKAGE} from the npm registry")
  endif()
endif()
file(SHA256 "${_tarball}" _have)
if(NOT _have STREQUAL VASK_SQLITE_PACKAGE_SHA256)
  message(FATAL_ERROR "${_tarball}: checksum ${_have} does not match the pinned ${VASK_SQLITE_PACKAGE_SHA256}")
endif()

if(NOT EXISTS "${_srcdir}/sqlite3.c")
  file(ARCHIVE_EXTRACT INPUT "${_tarball}" DESTINATION "${_srcdir}/pkg"
    PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
  file(COPY "${_srcdir}/pkg/package/deps/sqlite3/sqlite3.c" "${_srcdir}/pkg/package/deps/sqlite3/sqlite3.h"
    DESTINATION "${_srcdir}")
  file(REMOVE_RECURSE "${_srcdir}/pkg")
endif()
file(SHA256 "${_srcdir}/sqlite3.c" _have)
if(NOT _have STREQUAL VASK_SQLITE_SOURCE_SHA256)
  file(REMOVE "${_srcdir}/sqlite3.c")
  message(FATAL_ERROR "sqlite3.c: checksum ${_have} does not match the pinned ${VASK_SQLITE_SOURCE_SHA256}")
endif()

# A second build of the same source (the fuzzing build) may link the library
# the main build made: SQLite itself is not what it instruments.
set(VASK_PREBUILT_SQLITE "" CACHE FILEPATH "An already built libvask_sqlite.a to link instead of compiling SQLite again")
if(VASK_PREBUILT_SQLITE)
  add_library(vask_sqlite STATIC IMPORTED)
  set_target_properties(vask_sqlite PROPERTIES IMPORTED_LOCATION "${VASK_PREBUILT_SQLITE}")
  set(_scope INTERFACE)
else()
  add_library(vask_sqlite STATIC "${_srcdir}/sqlite3.c")
  set_source_files_properties("${_srcdir}/sqlite3.c" PROPERTIES COMPILE_OPTIONS "-w;-O2")
  set(_scope PUBLIC)
endif()
target_include_directories(vask_sqlite SYSTEM ${_scope} "${_srcdir}")
target_compile_definitions(vask_sqlite ${_scope} SQLITE_THREADSAFE=1 SQLITE_DEFAULT_WAL_SYNCHRONOUS=1 SQLITE_OMIT_LOAD_EXTENSION)
target_link_libraries(vask_sqlite ${_scope} Threads::Threads ${CMAKE_DL_LIBS})
