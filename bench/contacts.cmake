# The contact names benchmark: the program's look-ups on the platform's contacts.
target_link_libraries(bench_contacts PRIVATE quillo_lib scrivlet_static)
