# The edit benchmark: the window layer with its controls.
target_link_libraries(bench_edit PRIVATE platform::windowing)
