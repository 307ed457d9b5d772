# The HTML reader benchmark runs expat beside it.
find_package(EXPAT REQUIRED)
target_link_libraries(bench_htmledit PRIVATE scrivlet_static EXPAT::EXPAT)
