// The resource compiler, run at build time:
//   corvane_rc <source> <output.cc> module|program [<depfile>]
// Parses the resource source (ResourceSource.h) and writes a C++ file that
// holds the compiled data (ResourceModule_format.h) as the exported array
// of a resource module, or, for "program", as the resources of the program
// that links it (registered at start-up, found with a null module handle).
// The depfile names the PNG files read, for the build to follow them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/ResourceModule_format.h"
#include "platform/resources/ResourceSource.h"

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>* out, size_t limit) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), {});
  return out->size() <= limit;
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Make-style escaping of a path in a depfile.
std::string DepPath(const std::string& p) {
  std::string out;
  for (char c : p) {
    if (c == ' ' || c == '#') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f.write(text.data(), static_cast<std::streamsize>(text.size())) || !f.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::string(argv[3]) != "module" && std::string(argv[3]) != "program")) {
    std::fprintf(stderr, "usage: corvane_rc <source> <output.cc> module|program [<depfile>]\n");
    return 2;
  }
  const std::string source = argv[1], output = argv[2];
  const bool program = std::string(argv[3]) == "program";
  std::vector<uint8_t> text;
  if (!ReadFile(source, &text, plat::res::kMaxSourceBytes)) {
    std::fprintf(stderr, "%s: cannot read\n", source.c_str());
    return 1;
  }
  std::vector<std::string> read;
  const std::string base = Folder(source);
  plat::res::FileReader reader = [&](const std::string& rel, std::vector<uint8_t>* out) {
    std::string path = !rel.empty() && rel[0] == '/' ? rel : base + "/" + rel;
    read.push_back(path);
    return ReadFile(path, out, plat::res::kMaxFileBytes);
  };
  std::vector<plat::res::Resource> resources;
  std::string error;
  if (!plat::res::ParseResourceSource(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                      reader, &resources, &error)) {
    std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
    return 1;
  }
  std::vector<uint8_t> data;
  if (!plat::res::BuildModuleData(std::move(resources), &data)) {
    std::fprintf(stderr, "%s: a resource is given twice\n", source.c_str());
    return 1;
  }
  std::ostringstream cc;
  // A module's arrays are found by name; the program's are registered at
  // start-up and stay internal, so they never clash with a loaded module's.
  const char* linkage = program ? "static" : "extern \"C\" EXPORT";
  const char* arrayLinkage = program ? "alignas(16) static" : "extern \"C\" alignas(16) EXPORT";
  cc << "// Made by the resource compiler from " << source.substr(source.rfind('/') + 1) << "; do not edit.\n"
     << "#define EXPORT __attribute__((visibility(\"default\")))\n"
     << arrayLinkage << " const unsigned char corvane_resources[" << data.size() << "] = {";
  for (size_t i = 0; i < data.size(); ++i) cc << (i % 24 ? "" : "\n") << static_cast<int>(data[i]) << ',';
  cc << "\n};\n" << linkage << " const unsigned int corvane_resources_size = " << data.size() << ";\n";
  if (program) {
    cc << "namespace plat::res {\nbool RegisterProgramResources(const unsigned char* data, unsigned size);\n}\n"
       << "[[maybe_unused]] static const bool kRegistered = plat::res::RegisterProgramResources(corvane_resources, "
          "corvane_resources_size);\n";
  }
  if (!WriteText(output, cc.str())) {
    std::fprintf(stderr, "%s: cannot write\n", output.c_str());
    return 1;
  }
  if (argc > 4) {
    std::string dep = DepPath(output) + ":";
    dep += " " + DepPath(source);
    for (const std::string& p : read) dep += " " + DepPath(p);
    if (!WriteText(argv[4], dep + "\n")) return 1;
  }
  return 0;
}
