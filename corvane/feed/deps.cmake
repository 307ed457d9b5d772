# The feed document parser reads XML through our SAX reader over expat.
target_link_libraries(corvane_obj PUBLIC platform_sax)
