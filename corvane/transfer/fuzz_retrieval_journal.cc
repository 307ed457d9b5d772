// libFuzzer entry: the retrieval journal reader on any bytes (a file cut or
// damaged by a crash): it never fails, and every line it keeps has a UID.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvane/transfer/RetrievalBatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const RetrievalBatch::JournalLine& line : RetrievalBatch::ParseJournal(input))
    if (line.uid.empty() || line.uid.find_first_of("\r\n\t ") != std::string::npos) std::abort();
  return 0;
}
