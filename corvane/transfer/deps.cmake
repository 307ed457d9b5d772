# Libraries of the transfer area: the socket layer (TCP, TLS over OpenSSL),
# the Connection Manager stand-in, module loading for the phone library.
target_link_libraries(corvane_obj PUBLIC platform_sockets platform_connmgr platform_modules)

# The phone library as a module file the controller tests load by its name.
add_library(test_quillo_dyncall MODULE ${CMAKE_CURRENT_SOURCE_DIR}/transfer/testdata/dyncall_module.cc)
set_target_properties(test_quillo_dyncall PROPERTIES PREFIX "" OUTPUT_NAME QuilloDynCall SUFFIX ".dll"
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/transfer_testdata)
function(_transfer_test_setup)
  if(TARGET corvane_transfer_test)
    add_dependencies(corvane_transfer_test test_quillo_dyncall)
    target_compile_definitions(corvane_transfer_test PRIVATE
      CORVANE_TRANSFER_TESTDATA="${CMAKE_CURRENT_BINARY_DIR}/transfer_testdata")
  endif()
endfunction()
cmake_language(DEFER CALL _transfer_test_setup)
