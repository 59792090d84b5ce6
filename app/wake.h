// Waking the frame loop from a worker thread. The loop sleeps in its wait for events while nothing
// happens; a job that ends on a thread of its own (an Import read, picture job or conversion, the
// clipboard read, the game build) posts here once its result is ready, so the loop ends its wait
// and draws the frame that collects the result, with no input.
#pragma once

namespace wake {

// From any thread, after the result is ready: the loop's next pass draws, and its wait ends now.
void post();
// The loop, after its wait: whether a post came since the last take; clears it.
bool take();
// The call that ends the loop's wait for events (glfwPostEmptyEvent); set at start-up and removed
// (null) before the window system ends. Once it returns null, no post is still calling the old one.
void setPoster(void (*poster)());

}  // namespace wake
