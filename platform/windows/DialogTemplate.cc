// The installed source of dialog templates.
#include "platform/windows/DialogTemplate.h"

#include <mutex>

namespace plat {
namespace {

// Keeps one process-wide template source behind a mutex; both are allocated on first use and never
// freed, so they outlast static destruction.
std::mutex& SourceMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

DialogTemplateSource& Source() {
  static auto* source = new DialogTemplateSource;
  return *source;
}

}  // namespace

void SetDialogTemplateSource(DialogTemplateSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  Source() = std::move(source);
}

bool FindDialogTemplate(HINSTANCE module, const char16_t* name, DialogTemplate* out) {
  DialogTemplateSource source;
  {
    // Copied under the lock and called outside it, so a source may call SetDialogTemplateSource
    // without deadlock.
    std::lock_guard<std::mutex> lock(SourceMutex());
    source = Source();
  }
  return source && out && source(module, name, out);
}

}  // namespace plat
