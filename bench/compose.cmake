# The compose typing benchmark: the program's message window and data layer,
# the resource library and the rich edit module.
target_link_libraries(bench_compose PRIVATE quillo_lib scrivlet_static)
add_dependencies(bench_compose QuilloRes riched20)
target_compile_definitions(bench_compose PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>"
                                                 RICHED20_DIR="$<TARGET_FILE_DIR:riched20>")
