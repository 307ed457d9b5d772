# The feed document parser reads XML through our SAX reader over expat.
target_link_libraries(corvane_obj PUBLIC platform_sax)
# The feed client fetches over the internet layer and watches the Connection Manager.
target_link_libraries(corvane_obj PUBLIC platform_inet platform_connmgr platform_sockets)
