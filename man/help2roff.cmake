# SPDX-License-Identifier: BSD-2-Clause
# Writes the manual page OUT: the hand-written PAGE, with its line
# "@OPTIONS@" replaced by the options of the help text HELP in roff, so that
# the page and --help cannot tell two stories.  Of the help text, the
# paragraphs that hold options are taken: an option line ("  -f,
# --function=LIST  what it does", or "      --quiet  ..." for a long option
# alone) and the lines indented under it become a tagged paragraph, and the
# text before the paragraph's first option an ordinary one.

# text as roff input: backslashes shown as such, a dash that starts a word
# (an option, or - for standard input) a minus, and no line taken for a
# request.
function(roff text var)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "--" "\\-\\-" text " ${text}")
  string(REPLACE " -" " \\-" text "${text}")
  string(REPLACE "(-" "(\\-" text "${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${HELP} help)
set(options "")
set(intro "")  # the paragraph's text before its first option
set(tag "")    # the option being read, and what it does
set(what "")
macro(end_option)
  if(NOT tag STREQUAL "")
    roff("${what}" what)
    string(APPEND options ".TP\n${tag}\n${what}\n")
  endif()
  set(tag "")
endmacro()

while(NOT help STREQUAL "")
  string(FIND "${help}" "\n" nl)
  if(nl LESS 0)
    string(LENGTH "${help}" nl)
  endif()
  string(SUBSTRING "${help}" 0 ${nl} line)
  math(EXPR next "${nl} + 1")
  string(SUBSTRING "${help}" ${next} -1 help)

  # An option line, with or without a short letter; each test of a match
  # sets CMAKE_MATCH_n anew, so one at a time.
  set(is_option FALSE)
  if(line MATCHES "^  (-[A-Za-z], )(--[a-z][a-z-]*)(=[A-Z]+)?  +(.*)$")
    set(is_option TRUE)
  elseif(line MATCHES "^      ()(--[a-z][a-z-]*)(=[A-Z]+)?  +(.*)$")
    set(is_option TRUE)
  endif()
  if(line STREQUAL "")
    end_option()
    set(intro "")
  elseif(is_option)
    end_option()
    set(short "${CMAKE_MATCH_1}")
    set(long "${CMAKE_MATCH_2}")
    set(arg "${CMAKE_MATCH_3}")
    set(what "${CMAKE_MATCH_4}")
    if(NOT intro STREQUAL "")
      roff("${intro}" intro)
      string(APPEND options ".PP\n${intro}\n")
      set(intro "")
    endif()
    string(REGEX REPLACE "^-(.), $" "\\\\fB\\\\-\\1\\\\fR, " tag "${short}")
    string(REPLACE "-" "\\-" long "${long}")
    string(REGEX REPLACE "^=(.+)$" "=\\\\fI\\1\\\\fR" arg "${arg}")
    string(APPEND tag "\\fB${long}\\fR${arg}")
  elseif(NOT tag STREQUAL "" AND line MATCHES "^        +(.*)$")
    string(APPEND what " ${CMAKE_MATCH_1}")
  else()
    end_option()
    string(STRIP "${intro} ${line}" intro)
  endif()
endwhile()
end_option()

file(READ ${PAGE} page)
string(FIND "${page}" "\n@OPTIONS@\n" at)
if(at LESS 0)
  message(FATAL_ERROR "${PAGE} has no line @OPTIONS@")
endif()
string(REPLACE "\n@OPTIONS@\n" "\n${options}" page "${page}")
file(WRITE ${OUT} "${page}")
