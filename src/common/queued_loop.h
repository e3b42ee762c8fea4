// The loop part every window shares: posts and cross-thread sends go
// through one WindowQueue (see window_queue.h) to the thread that made the
// window. What wakes that thread is the window's own (a posted event, a
// private window message, a condition variable); so are the timer and the
// end.
#pragma once

#include <functional>
#include <thread>

#include "common/window_queue.h"
#include "platform/window.h"

namespace orlant {

class QueuedLoop : public virtual WindowLoop {
public:
    // `wake` as WindowQueue takes it. The calling thread is the window
    // thread.
    explicit QueuedLoop(std::function<void()> wake);

    void post(PostedMessage message) override;
    // On the window thread `fn` runs at once; from any other it waits its
    // turn in the queue, or returns unrun once the queue is closed.
    void send(const std::function<void()>& fn) override;

    // Posts and sends from other threads not yet run.
    size_t pendingCrossThread() const { return queue_.pending(); }

protected:
    WindowQueue& queue() { return queue_; }
    const WindowQueue& queue() const { return queue_; }

private:
    std::thread::id owner_;
    WindowQueue queue_;
};

}  // namespace orlant
