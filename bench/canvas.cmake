# The canvas benchmark: the program's drawing canvas and the resource library.
target_link_libraries(bench_canvas PRIVATE quillo_lib platform::windowing)
target_compile_definitions(bench_canvas PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>")
add_dependencies(bench_canvas QuilloRes)
