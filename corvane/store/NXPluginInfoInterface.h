// Finds the plug-in libraries of the plug-in folder. Each library is loaded
// only long enough to ask its marker and name. Libraries are loaded only from
// a folder, and only files, owned by the current user and writable by nobody
// else: anything else could run code planted by another user.
// One object per thread.
#pragma once
#include <map>
#include <string>

#include "corvane/store/CorvaneApi.h"

class NXPluginInfo;

class CORVANE_API NXPluginInfoInterface {
 public:
  NXPluginInfoInterface();
  ~NXPluginInfoInterface();
  NXPluginInfoInterface(const NXPluginInfoInterface&) = delete;
  NXPluginInfoInterface& operator=(const NXPluginInfoInterface&) = delete;

  // Adds name -> library device path for every plug-in of the folder named
  // by "PluginPath" under `key` (empty: the program key). The map is not
  // emptied first. False when the folder is not named or not safe to load
  // from, and when a second library reports a name already in the map (the
  // scan stops there).
  bool GetPluginDlls(std::map<std::u16string, std::u16string>* plugins, const std::u16string& key);

 private:
  NXPluginInfo* info_;
};
