# The pictogram benchmark: the program's glyph sets and the resource library
# that holds their strips.
target_link_libraries(bench_pads PRIVATE quillo_lib platform::windowing)
target_compile_definitions(bench_pads PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>")
add_dependencies(bench_pads QuilloRes)
