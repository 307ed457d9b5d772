# The export and import go with the program's progress listeners.
target_link_libraries(bench_export PRIVATE quillo_lib)
