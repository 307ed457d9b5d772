#include "corvane/mime/IncomingText.h"

#include <cstring>

void CleanIncomingText(std::string* text) {
  if (!text) return;
  char* at = text->data();
  char* const end = at + text->size();
  // Most mail holds none: memchr finds that fast.
  while ((at = static_cast<char*>(std::memchr(at, 0, static_cast<size_t>(end - at)))) != nullptr) *at++ = ' ';
}
