# What a Windows build made on Linux with mingw-w64 needs besides Qt:
# header-only libraries from the host, GoogleTest built from source with the
# cross compiler, and Wine to run the test executables.
#
# The host's /usr/include never goes on the cross compiler's path (glibc's
# headers would shadow mingw's): only the library folders named below are
# linked into a staging folder in the build tree, and that folder is used.

set(CALLBACKSETUP_HOST_INCLUDE_DIR /usr/include CACHE PATH
    "Host folder that holds the boost/, nlohmann/ and CLI/ header folders")
set(CALLBACKSETUP_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest source tree built with the cross compiler")

set(_staging "${CMAKE_BINARY_DIR}/staged-headers")
file(MAKE_DIRECTORY "${_staging}")

# Links host/<folder> into the staging folder and defines the header-only
# target for it. A folder that is missing on the host leaves the target undefined.
function(callbacksetup_stage_headers folder target)
  set(source "${CALLBACKSETUP_HOST_INCLUDE_DIR}/${folder}")
  if(NOT IS_DIRECTORY "${source}")
    return()
  endif()
  if(NOT EXISTS "${_staging}/${folder}")
    file(CREATE_LINK "${source}" "${_staging}/${folder}" SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_staging}")
endfunction()

callbacksetup_stage_headers(boost Boost::headers)
callbacksetup_stage_headers(nlohmann nlohmann_json::nlohmann_json)
callbacksetup_stage_headers(CLI CLI11::CLI11)
foreach(required Boost::headers nlohmann_json::nlohmann_json CLI11::CLI11)
  if(NOT TARGET ${required})
    message(FATAL_ERROR "${required}: headers not found under ${CALLBACKSETUP_HOST_INCLUDE_DIR}")
  endif()
endforeach()

# The folders that hold the compiler's runtime DLLs (libstdc++, libgcc_s,
# libwinpthread); a program built here needs them beside it.
set(CALLBACKSETUP_MINGW_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "${dll} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  list(APPEND CALLBACKSETUP_MINGW_RUNTIME_DLLS "${found}")
endforeach()
set(CALLBACKSETUP_MINGW_RUNTIME_DLLS "${CALLBACKSETUP_MINGW_RUNTIME_DLLS}" CACHE INTERNAL "")

# Test executables run under Wine, in a prefix of their own inside the build
# folder, finding the Qt and runtime DLLs through WINEPATH.
if(CALLBACKSETUP_BUILD_TESTS)
  find_program(CALLBACKSETUP_WINE wine REQUIRED)
  set(_dll_dirs "${CALLBACKSETUP_QT_MINGW}/bin")
  foreach(dll IN LISTS CALLBACKSETUP_MINGW_RUNTIME_DLLS)
    get_filename_component(dir "${dll}" DIRECTORY)
    list(APPEND _dll_dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES _dll_dirs)
  set(CALLBACKSETUP_WINE_DLL_DIRS "")
  foreach(dir IN LISTS _dll_dirs)
    string(APPEND CALLBACKSETUP_WINE_DLL_DIRS "Z:${dir};")
  endforeach()
  string(REPLACE "/" "\\\\" CALLBACKSETUP_WINE_DLL_DIRS "${CALLBACKSETUP_WINE_DLL_DIRS}")
  set(CALLBACKSETUP_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh.in
                 ${CMAKE_BINARY_DIR}/run-under-wine.sh @ONLY FILE_PERMISSIONS
                 OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/run-under-wine.sh)
endif()
