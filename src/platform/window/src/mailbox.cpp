// Window mailboxes and the registry through which code of the same process finds a window by its
// class name (the stand-in for looking a window up in the system's window list).
#include "mailbox.h"

#include <map>
#include <string>

namespace platform_window {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<Mailbox>, std::less<>> windows;
};

// Never destroyed: a window's own thread (the splash's) may still close it while the process
// runs its exit handlers, after a static registry would be gone.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

bool Mailbox::post(Message message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(message));
  }
  ready_.notify_one();
  return true;
}

std::optional<Message> Mailbox::take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; })) return std::nullopt;
  if (queue_.empty()) return std::nullopt;
  Message m = std::move(queue_.front());
  queue_.pop_front();
  return m;
}

void Mailbox::close() {
  std::deque<Message> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  ready_.notify_all();
}

void register_window(const std::string& class_name, const std::shared_ptr<Mailbox>& mailbox) {
  if (class_name.empty()) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.windows[class_name] = mailbox;
}

void unregister_window(const std::string& class_name, const std::shared_ptr<Mailbox>& mailbox) {
  if (class_name.empty()) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(class_name);
  if (it != r.windows.end() && it->second.lock() == mailbox) r.windows.erase(it);
}

std::shared_ptr<Mailbox> find_window(std::string_view class_name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(class_name);
  if (it == r.windows.end()) return nullptr;
  return it->second.lock();
}

bool post_message(const std::shared_ptr<Mailbox>& to, Message message) {
  return to && to->post(std::move(message));
}

}  // namespace platform_window
