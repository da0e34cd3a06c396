# The package's Debian changelog, made from CHANGELOG.md so the two never
# disagree: every "## X.Y.Z (YYYY-MM-DD)" heading becomes one entry, its
# "- " items become "  * " lines, continuation lines keep their place. An
# entry is dated noon UTC of its day, or "(YYYY-MM-DD HH:MM UTC)" when two
# versions share a day: each entry must be newer than the one below it.
function(write_debian_changelog changelog output package maintainer)
  file(STRINGS "${changelog}" lines ENCODING UTF-8)
  set(result "")
  set(entry_time "")
  # The empty heading at the end closes the last entry.
  foreach(line IN LISTS lines ITEMS "## end")
    string(REPLACE "`" "" line "${line}")
    if(line MATCHES "^## ")
      if(entry_time)
        # dpkg wants an RFC 5322 date with its weekday.
        execute_process(COMMAND date -u -R -d "${entry_time}"
                        OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                        COMMAND_ERROR_IS_FATAL ANY)
        string(APPEND result "\n -- ${maintainer}  ${stamp}\n\n")
        set(entry_time "")
      endif()
      if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9]+-[0-9]+-[0-9]+)( ([0-9:]+) UTC)?\\)$")
        set(entry_time "${CMAKE_MATCH_2} 12:00 UTC")
        if(CMAKE_MATCH_4)
          set(entry_time "${CMAKE_MATCH_2} ${CMAKE_MATCH_4} UTC")
        endif()
        string(APPEND result "${package} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      endif()
    elseif(entry_time AND line MATCHES "^- (.*)$")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    elseif(entry_time AND line MATCHES "^  (.*)$")
      string(APPEND result "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(result STREQUAL "")
    message(FATAL_ERROR "${changelog} has no version heading")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" result "${result}")
  file(WRITE "${output}" "${result}")
endfunction()
