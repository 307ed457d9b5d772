# The HTML compose benchmark: the program's message window and data layer,
# the HTML editing control, the resource library and the rich edit module.
target_link_libraries(bench_html_compose PRIVATE quillo_lib scrivlet_static)
add_dependencies(bench_html_compose QuilloRes riched20)
target_compile_definitions(bench_html_compose PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>"
                                                      RICHED20_DIR="$<TARGET_FILE_DIR:riched20>")
