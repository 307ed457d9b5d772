// The phone's screen round the program, as the program brings it up when an
// instance really starts: the shell's title, soft-key and input-panel bars,
// and a presenter that shows the screen and hands the person's stylus, keys
// and text to the windows (WindowInput) between messages. Tests start it
// without a presenter: their driver enters input through the same object.
// UI thread only.
#pragma once
#include <memory>

#include "platform/display/Presenter.h"

// With a presenter, the screen is shown and its input taken every few
// milliseconds by a thread timer and by the thread's waits for messages
// (SetInputPump); the screen keeps the presenter.
void StartProgramScreen(std::unique_ptr<plat::Presenter> presenter);
// The bars gone and the presenter closed.
void StopProgramScreen();
