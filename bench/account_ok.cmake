# The account OK benchmark: the whole program started with its screen, the
# test driver in the presenter's place, the resource and rich-edit modules.
target_link_libraries(bench_account_ok PRIVATE quillo_lib scrivlet_static platform_testdriver)
add_dependencies(bench_account_ok QuilloRes riched20)
target_compile_definitions(bench_account_ok PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>"
                                                    RICHED20_DIR="$<TARGET_FILE_DIR:riched20>")
