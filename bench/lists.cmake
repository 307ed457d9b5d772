# The list and tree benchmark: the whole window layer.
target_link_libraries(bench_lists PRIVATE platform::windowing)
