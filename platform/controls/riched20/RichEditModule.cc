// The module "riched20.dll". The rich edit's window class is part of the
// window layer; a process may create it only while this module is loaded,
// as on the phone, where loading the library registers the class.
extern "C" __attribute__((visibility("default"))) unsigned RichEditModuleVersion() { return 0x0200; }
