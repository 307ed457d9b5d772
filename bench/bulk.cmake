# The bulk marking benchmark: the program's list and data layer, the
# resource library for the list's pictures and texts.
target_link_libraries(bench_bulk PRIVATE quillo_lib scrivlet_static)
add_dependencies(bench_bulk QuilloRes)
target_compile_definitions(bench_bulk PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>")
