# The long-lines benchmark: beside the library, the link scanner and the
# pictogram code tables it uses, without the rest of the program, and the
# drawing of text.
target_sources(bench_long_lines PRIVATE ${PROJECT_SOURCE_DIR}/quillo/foundation/NXLinkScanner.cc
               ${PROJECT_SOURCE_DIR}/quillo/pads/PictureCharCodes.cc)
target_link_libraries(bench_long_lines PRIVATE platform::windowing)
