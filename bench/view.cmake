# The view window benchmark: the program's windows and data layer, the
# resource library and the rich edit module.
target_link_libraries(bench_view PRIVATE quillo_lib scrivlet_static)
add_dependencies(bench_view QuilloRes riched20)
target_compile_definitions(bench_view PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>"
                           RICHED20_DIR="$<TARGET_FILE_DIR:riched20>")
