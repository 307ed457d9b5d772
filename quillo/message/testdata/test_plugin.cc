// A plug-in library for the view page tests. Its name is its file name
// without ".dll"; loading it leaves "<file>.loaded" beside it, and a call of
// ExecutePlugIn writes the three texts it got, one a line, to "<file>.ran".
#include <dlfcn.h>

#include <fstream>
#include <string>

// The program's names for the call, so that the call's type is the same.
namespace plat {
struct HWND__;
}
struct NXPluginRecord {
  std::u16string subject;
  std::u16string body;
  std::u16string selection;
};

namespace {

std::string OwnPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&OwnPath), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

std::u16string g_name;

struct Loaded {
  Loaded() {
    const std::string path = OwnPath();
    std::ofstream(path + ".loaded") << "loaded\n";
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 4) name.resize(name.size() - 4);
    g_name.assign(name.begin(), name.end());
  }
} g_loaded;

void Write(std::ofstream& out, const std::u16string& text) {
  for (char16_t c : text) out.write(reinterpret_cast<const char*>(&c), sizeof c);
  const char16_t end = u'\n';
  out.write(reinterpret_cast<const char*>(&end), sizeof end);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetPluginInfo(int index, const char16_t** text) {
  if (index == 0) *text = u"PelagonPlugIn 01";
  else if (index == 1) *text = g_name.c_str();
  else return 0;
  return 1;
}

extern "C" __attribute__((visibility("default"))) int ExecutePlugIn(plat::HWND__*, NXPluginRecord* record) {
  std::ofstream out(OwnPath() + ".ran", std::ios::binary);
  Write(out, record->subject);
  Write(out, record->body);
  Write(out, record->selection);
  return 0;
}
