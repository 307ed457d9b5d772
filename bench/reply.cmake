# The reply building benchmark: the program's data layer and the resource
# library.
target_link_libraries(bench_reply PRIVATE quillo_lib scrivlet_static)
add_dependencies(bench_reply QuilloRes)
target_compile_definitions(bench_reply PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>")
