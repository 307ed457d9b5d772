# The HTML view window benchmark: the program's windows and data layer, the
# resource library, the rich edit module and the HTML editing control.
target_link_libraries(bench_html_view PRIVATE quillo_lib scrivlet_static platform::windowing)
add_dependencies(bench_html_view QuilloRes riched20)
target_compile_definitions(bench_html_view PRIVATE QUILLO_RES_DIR="$<TARGET_FILE_DIR:QuilloRes>"
                           RICHED20_DIR="$<TARGET_FILE_DIR:riched20>")
