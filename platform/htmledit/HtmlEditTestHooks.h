// Test hooks of the HTML editing control: watching which picture files are
// opened, making the next growth of a document fail as an exhausted heap
// would, and making a load take a document parsed ahead whenever it fits.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

namespace scrivlet::test {

// Called with the device path of each picture file before it is opened
// (null: none). UI thread.
void SetPictureOpenObserver(std::function<void(std::u16string_view path)> observer);
// The next insertion or load into a document throws std::bad_alloc.
void FailNextAllocation();
// On: a load waits for a fitting parse made ahead even when the worker has
// not started it yet, so that the test knows which one the load used.
void AwaitAheadParses(bool on);
// Loads so far that adopted a document parsed ahead.
size_t AdoptedAheadParses();

}  // namespace scrivlet::test
