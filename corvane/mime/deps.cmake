# Feed item pictures are scaled and written as JPEG through the image layer.
target_link_libraries(corvane_obj PUBLIC platform_images)
# The Unicode data's carrier mapping, as a table the text code includes.
set(CORVANE_EMOJI_SOURCES /usr/share/unicode/EmojiSources.txt CACHE FILEPATH "Unicode carrier pictogram mapping")
set(corvane_emoji_table ${PROJECT_BINARY_DIR}/generated/corvane/mime/CarrierEmojiTable.inc)
add_custom_command(OUTPUT ${corvane_emoji_table}
  COMMAND ${CMAKE_COMMAND} -DIN=${CORVANE_EMOJI_SOURCES} -DOUT=${corvane_emoji_table}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/mime/CarrierEmojiTable.cmake
  DEPENDS ${CORVANE_EMOJI_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/mime/CarrierEmojiTable.cmake
  COMMENT "Reading the carrier pictogram mapping"
  VERBATIM)
target_sources(corvane_obj PRIVATE ${corvane_emoji_table})
target_include_directories(corvane_obj PRIVATE ${PROJECT_BINARY_DIR}/generated)
