// Test hook for the debug sink's environment setting.
#pragma once

namespace plat::test {

// Forgets the sink chosen from CORVANE_DEBUG (closing any file it opened), so
// the next line reads the variable again.
void ResetDebugSink();

}  // namespace plat::test
