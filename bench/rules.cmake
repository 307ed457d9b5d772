# The rule list benchmark: the program's windows and data layer, the
# resource library for the page's templates.
target_link_libraries(bench_rules PRIVATE quillo_lib scrivlet_static)
add_dependencies(bench_rules QuilloRes)
target_compile_definitions(bench_rules PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>")
