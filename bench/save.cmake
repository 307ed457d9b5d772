# The program's saves of drafts, outbox and sent mail: the data layer and the
# resource library it reports errors with.
target_link_libraries(bench_save PRIVATE quillo_lib scrivlet_static)
add_dependencies(bench_save QuilloRes)
target_compile_definitions(bench_save PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>")
