// The installer hook's entry points, as the platform's CAB installer calls
// them around installing and removing the package. The hook admits only the
// target device model (Install_Init) and firmware versions (Install_Exit).
// It keeps no state between calls; the installer calls it on one thread.
#pragma once
#include <cstdint>

#if defined(CORVANE_SETUP_BUILDING)
#define CORVANE_SETUP_API __attribute__((visibility("default")))
#else
#define CORVANE_SETUP_API
#endif

extern "C" {

// Returns 0 to go on with the installation, 1 to cancel it before anything is
// copied. Only the parent window is used.
CORVANE_SETUP_API int Install_Init(void* parentWindow, int firstCall, int previouslyInstalled,
                                   const char16_t* installDir);

// Returns 0 when the installation is done, 1 to have the installer remove
// again what it has just installed. Only the parent window is used.
CORVANE_SETUP_API int Install_Exit(void* parentWindow, const char16_t* installDir,
                                   uint16_t failedDirs, uint16_t failedFiles,
                                   uint16_t failedRegKeys, uint16_t failedRegValues,
                                   uint16_t failedShortcuts);

// Removal always proceeds: both return 0 and do nothing.
CORVANE_SETUP_API int Uninstall_Init(void* parentWindow, const char16_t* installDir);
CORVANE_SETUP_API int Uninstall_Exit(void* parentWindow);

}  // extern "C"
