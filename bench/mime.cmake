# The message decode benchmark runs GMime beside the parser.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
target_link_libraries(bench_mime PRIVATE PkgConfig::GMIME)
