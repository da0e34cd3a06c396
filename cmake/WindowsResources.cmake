# Every Windows executable carries its icon and the one version of the project
# (the top CMakeLists.txt), with a Chinese description Explorer shows.
#
#   callbacksetup_windows_resources(<target> ICON <file.ico> DESCRIPTION <text>)
function(callbacksetup_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "ICON;DESCRIPTION" "")
  set(EXE_ICON_FILE "${ARG_ICON}")
  set(EXE_DESCRIPTION "${ARG_DESCRIPTION}")
  get_target_property(EXE_NAME ${target} OUTPUT_NAME)
  if(NOT EXE_NAME)
    set(EXE_NAME ${target})
  endif()
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/ExecutableInfo.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()
