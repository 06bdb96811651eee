/*
 * Runs queued jobs one after another on a thread of its own. Start and Stop each take effect once,
 * and a stopped queue cannot be started again.
 */
#include "server/call_queue.h"

namespace remoting::server {

void CallQueue::Start() {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable() && !stopping_) thread_ = std::thread([this] { Run(); });
}

void CallQueue::Push(Job job) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void CallQueue::Stop() {
    std::deque<Job> dropped;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    // A job may itself lead to Stop, and a thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    // The dropped jobs hold connections; they go here, outside the lock.
    dropped.clear();
}

void CallQueue::Run() {
    for (;;) {
        // Declared inside the loop, so that a finished job and what it captured are gone before
        // the next wait.
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so other threads, and the job itself, can push meanwhile.
        job();
    }
}

}  // namespace remoting::server
