/*
 * Records the constructing thread as the window thread, so send() runs work inline there and
 * queues it, waiting, from any other thread.
 */
#include "common/queued_loop.h"

#include <utility>

namespace orlant {

QueuedLoop::QueuedLoop(std::function<void()> wake)
    : owner_(std::this_thread::get_id()), queue_(std::move(wake)) {}

void QueuedLoop::post(PostedMessage message) { queue_.post(std::move(message)); }

void QueuedLoop::send(const std::function<void()>& fn) {
    if (std::this_thread::get_id() == owner_) {
        fn();
        return;
    }
    queue_.sendAndWait(fn);
}

}  // namespace orlant
