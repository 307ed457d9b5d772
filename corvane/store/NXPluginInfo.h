// The plug-in contract and an empty marker class kept for callers that make
// one. A plug-in is a shared library in the plug-in folder (registry value
// "PluginPath") exporting, with C linkage:
//   int GetPluginInfo(int index, const char16_t** text);
//     index 0 gives the marker kNXPluginMarker, index 1 the plug-in's name;
//     the texts stay valid while the library is loaded.
//   ExecutePlugIn(...), which the main program calls.
#pragma once
#include "corvane/store/CorvaneApi.h"

inline constexpr char16_t kNXPluginMarker[] = u"PelagonPlugIn 01";
using NXGetPluginInfoFn = int (*)(int index, const char16_t** text);

class CORVANE_API NXPluginInfo {
 public:
  NXPluginInfo();
  ~NXPluginInfo();
};
