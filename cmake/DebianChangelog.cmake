# The package's Debian changelog, made from CHANGELOG.md so the two never
# disagree: every "## X.Y.Z (YYYY-MM-DD)" heading becomes one entry, its
# "- " items become "  * " lines, continuation lines keep their place.
function(write_debian_changelog changelog output package maintainer)
  file(STRINGS "${changelog}" lines ENCODING UTF-8)
  set(result "")
  set(entry_date "")
  foreach(line IN LISTS lines ITEMS "## 0.0.0 (end)")
    string(REPLACE "`" "" line "${line}")
    if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9-]+|end)\\)$")
      if(entry_date)
        # dpkg wants an RFC 5322 date with its weekday; noon keeps the day in every zone.
        execute_process(COMMAND date -u -R -d "${entry_date} 12:00"
                        OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                        COMMAND_ERROR_IS_FATAL ANY)
        string(APPEND result "\n -- ${maintainer}  ${stamp}\n\n")
      endif()
      set(entry_date "${CMAKE_MATCH_2}")
      if(NOT entry_date STREQUAL "end")
        string(APPEND result "${package} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      endif()
    elseif(entry_date AND line MATCHES "^- (.*)$")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    elseif(entry_date AND line MATCHES "^  (.*)$")
      string(APPEND result "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(result STREQUAL "")
    message(FATAL_ERROR "${changelog} has no version heading")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" result "${result}")
  file(WRITE "${output}" "${result}")
endfunction()
