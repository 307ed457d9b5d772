# Writes the carrier mapping of the Unicode data (EmojiSources.txt: "<code
# points>;<carrier code>;<...>;<...>") as C++ table rows: the carrier's
# Shift_JIS code and the Unicode text it stands for.
#   cmake -DIN=EmojiSources.txt -DOUT=CarrierEmojiTable.inc -P CarrierEmojiTable.cmake
file(STRINGS "${IN}" lines)
set(rows "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9A-F][0-9A-F ]*);([0-9A-F]+);")
    string(REPLACE " " ";" points "${CMAKE_MATCH_1}")
    set(code "${CMAKE_MATCH_2}")
    set(text "")
    foreach(p IN LISTS points)
      string(APPEND text "0x${p}, ")
    endforeach()
    string(APPEND rows "    {0x${code}, {${text}0}},\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no carrier codes in ${IN}")
endif()
file(WRITE "${OUT}" "// Made at build time from ${IN}.\n${rows}")
