// A plug-in library for the discovery tests; the marker and name are set by
// the build (TEST_PLUGIN_MARKER, TEST_PLUGIN_NAME; TEST_PLUGIN_NO_INFO leaves
// GetPluginInfo out).
#ifndef TEST_PLUGIN_NO_INFO
extern "C" __attribute__((visibility("default"))) int GetPluginInfo(int index, const char16_t** text) {
  if (index == 0) *text = TEST_PLUGIN_MARKER;
  else if (index == 1) *text = TEST_PLUGIN_NAME;
  else return 0;
  return 1;
}
#endif
extern "C" __attribute__((visibility("default"))) int ExecutePlugIn(void*, void*) { return 0; }
