// What the program does first at start-up so that the passwords it holds in
// memory and the mail it writes stay the person's own: no core file after a
// crash, its memory closed to the user's other processes (only a privileged
// one may still read it), and every file and folder it creates readable by
// its owner alone.
#pragma once

// Core dumps off (RLIMIT_CORE 0, not dumpable) and the file creation mask
// 077. For the calling process; call before any thread starts. False when a
// step failed (the rest is still done).
bool ProtectProcessSecrets();
