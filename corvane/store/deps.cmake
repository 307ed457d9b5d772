# Libraries of the store area: OpenSSL for the server-certificate check and
# the platform's message box for its question, module loading for the
# phone-status library and plug-ins, time notifications and named events;
# zlib for the save log's checksums.
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(corvane_obj PUBLIC OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB platform_msgbox platform_modules
                      platform_notify)

# Loadable libraries the store tests copy into a device folder: plug-ins with
# the right marker, a clashing name, a wrong marker, no info function, and a
# phone-status library.
set(_store_test_modules)
function(_store_test_module name)
  cmake_parse_arguments(M "" "SOURCE" "DEFS" ${ARGN})
  add_library(${name} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/store/testdata/${M_SOURCE})
  target_compile_definitions(${name} PRIVATE ${M_DEFS})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/store_testdata)
  list(APPEND _store_test_modules ${name})
  set(_store_test_modules ${_store_test_modules} PARENT_SCOPE)
endfunction()
_store_test_module(test_plugin_alpha SOURCE plugin_module.cc
  DEFS [[TEST_PLUGIN_MARKER=u"PelagonPlugIn 01"]] [[TEST_PLUGIN_NAME=u"Alpha"]])
_store_test_module(test_plugin_alpha_again SOURCE plugin_module.cc
  DEFS [[TEST_PLUGIN_MARKER=u"PelagonPlugIn 01"]] [[TEST_PLUGIN_NAME=u"Alpha"]])
_store_test_module(test_plugin_beta SOURCE plugin_module.cc
  DEFS [[TEST_PLUGIN_MARKER=u"PelagonPlugIn 01"]] [[TEST_PLUGIN_NAME=u"Beta"]])
_store_test_module(test_plugin_other_marker SOURCE plugin_module.cc
  DEFS [[TEST_PLUGIN_MARKER=u"SomethingElse 01"]] [[TEST_PLUGIN_NAME=u"Other"]])
_store_test_module(test_plugin_no_info SOURCE plugin_module.cc
  DEFS TEST_PLUGIN_NO_INFO)
_store_test_module(test_phone_status SOURCE phone_status_module.cc)

function(_store_test_setup)
  if(TARGET corvane_store_test)
    add_dependencies(corvane_store_test ${ARGN})
    target_compile_definitions(corvane_store_test PRIVATE
      CORVANE_STORE_TESTDATA="${CMAKE_CURRENT_BINARY_DIR}/store_testdata")
  endif()
endfunction()
cmake_language(DEFER CALL _store_test_setup ${_store_test_modules})
