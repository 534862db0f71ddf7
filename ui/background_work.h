#pragma once

// Long steps that must not freeze the windows. A handler hands such a step
// (reading and decoding a picture) to a thread of its own and waits for it on
// the user-interface thread, which meanwhile goes on with everything but the
// user's input: windows repaint, the busy cursor shows, timers fire. Input
// waits as it would behind a busy thread and is delivered once the handler
// has returned, so what the user did during the step takes effect after it,
// in the order it was done.

#include <functional>

// Runs Work on a thread of its own and returns once it has finished; an
// exception Work raises is raised here, unchanged. Until then this thread
// handles its events except user input: the window system's input stays in
// its queue, and input that reaches a window or widget otherwise (mouse,
// wheel, keys, touch, tablet, input method, context menu) is held and posted
// again, in its order, when Work is done. A drag moved over a window or
// dropped meanwhile is refused: its data belongs to the drag and cannot wait.
// Work runs beside this thread, so it must not touch Qt GUI objects (widgets,
// pixmaps, screens) nor anything this thread may use meanwhile; QImage and
// QPainter on an image of its own are fine. Without an application object, or
// off the application's thread, Work simply runs here.
void RunInBackground(const std::function<void()>& Work);
