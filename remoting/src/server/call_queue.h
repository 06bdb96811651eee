#pragma once
// The executor: one thread carrying out jobs one at a time in the order they were queued.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace remoting::server {

class CallQueue {
  public:
    using Job = std::function<void()>;
    CallQueue() = default;
    ~CallQueue() { Stop(); }
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    void Start();
    // Queues a job; after Stop, jobs are dropped.
    void Push(Job job);
    // Lets the running job finish, drops the others and joins the thread.
    void Stop();

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace remoting::server
