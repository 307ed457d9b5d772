# The message list benchmark: the program's windows and data layer, the
# resource library for the list's pictures and texts.
target_link_libraries(bench_msglist PRIVATE quillo_lib scrivlet_static)
add_dependencies(bench_msglist QuilloRes)
target_compile_definitions(bench_msglist PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>")
