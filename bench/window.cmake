# The window benchmark: the whole window layer, and FreeType, fontconfig and
# zlib for the peers it is measured against.
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(BENCH_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(bench_window PRIVATE platform::windowing PkgConfig::BENCH_FREETYPE ZLIB::ZLIB)
