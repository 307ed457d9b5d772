# Libraries of the transfer area: the socket layer (TCP, TLS over OpenSSL)
# and the Connection Manager stand-in.
target_link_libraries(corvane_obj PUBLIC platform_sockets platform_connmgr)
