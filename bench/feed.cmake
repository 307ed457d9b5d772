# The feed benchmark runs expat alone beside the feed parser.
find_package(EXPAT REQUIRED)
target_link_libraries(bench_feed PRIVATE platform_sax EXPAT::EXPAT)
