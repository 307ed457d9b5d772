# Libraries of the store area: OpenSSL for the server-certificate check, the
# dynamic loader for the phone-status library and plug-ins, the platform's
# time-notification store for the receive timer.
find_package(OpenSSL REQUIRED)
target_link_libraries(corvane_obj PUBLIC OpenSSL::SSL OpenSSL::Crypto ${CMAKE_DL_LIBS})
