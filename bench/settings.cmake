# The account settings benchmark: the program's windows and data layer, the
# resource library for the sheet's templates.
target_link_libraries(bench_settings PRIVATE quillo_lib scrivlet_static)
add_dependencies(bench_settings QuilloRes)
target_compile_definitions(bench_settings PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>")
