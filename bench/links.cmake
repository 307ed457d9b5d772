# The link scanner benchmark: the scanner and the pictogram code tables it
# uses, without the rest of the program.
target_sources(bench_links PRIVATE ${PROJECT_SOURCE_DIR}/quillo/foundation/NXLinkScanner.cc
               ${PROJECT_SOURCE_DIR}/quillo/pads/PictureCharCodes.cc)
