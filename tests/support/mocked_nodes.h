#pragma once

// Device nodes stood in for by umockdev, for the end-to-end tests that start
// the real program on them.

#include <umockdev.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// Device nodes stood in for by umockdev, all in one testbed, for the processes
// started while it lives that preload umockdev's library (PreloadSettings).
// Every ioctl they make on a node reaches that node's answer, on umockdev's
// own thread, with the memory its argument points to; the answer writes down
// what it saw, in one log for all the nodes, and returns 0 or the errno that
// fails the call.
class MockedNodes {
 public:
  using Answer = std::function<int(gulong request, UMockdevIoctlData* argument,
                                   std::vector<std::string>& log)>;

  struct Node {
    std::string description;  // a umockdev file that describes the device at path
    std::string path;         // "/dev/parport0"
    Answer answer;
  };

  explicit MockedNodes(const std::vector<Node>& nodes) : testbed_(umockdev_testbed_new()) {
    for (const Node& node : nodes) {
      Handler& handler =
          handlers_.emplace_back(Handler{this, umockdev_ioctl_base_new(), node.answer});
      g_signal_connect(handler.base, "handle-ioctl", G_CALLBACK(&MockedNodes::HandleIoctl),
                       &handler);
      GError* error = nullptr;
      if (!umockdev_testbed_add_from_file(testbed_, node.description.c_str(), &error) ||
          !umockdev_testbed_attach_ioctl(testbed_, node.path.c_str(), handler.base, &error)) {
        error_ = error->message;
        g_error_free(error);
        return;
      }
    }
  }
  ~MockedNodes() {
    for (Handler& handler : handlers_) g_object_unref(handler.base);
    g_object_unref(testbed_);
  }
  MockedNodes(const MockedNodes&) = delete;
  MockedNodes& operator=(const MockedNodes&) = delete;

  // Why the stand-ins could not be set up; empty when they were.
  [[nodiscard]] const std::string& Error() const { return error_; }

  // What the answers wrote down, in order.
  [[nodiscard]] std::vector<std::string> Calls() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  // What a process that opened the node at path holds a descriptor of: the
  // terminal that umockdev gives the node ("/dev/pts/3").
  [[nodiscard]] std::string Terminal(const std::string& path) const {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const std::filesystem::path node = std::string(root) + path;
    g_free(root);
    std::error_code error;
    return std::filesystem::read_symlink(node, error).string();
  }

  // The settings that put umockdev's library in front of the sanitizer's
  // runtime, which then must not insist on being first.
  static std::vector<std::string> PreloadSettings() {
    return {"LD_PRELOAD=libumockdev-preload.so.0", "ASAN_OPTIONS=verify_asan_link_order=0"};
  }

 private:
  struct Handler {
    MockedNodes* owner;
    UMockdevIoctlBase* base;
    Answer answer;
  };

  static gboolean HandleIoctl(UMockdevIoctlBase* /*base*/, UMockdevIoctlClient* client,
                              gpointer handler) {
    auto* node = static_cast<Handler*>(handler);
    MockedNodes& owner = *node->owner;
    int error = 0;
    {
      const std::lock_guard<std::mutex> lock(owner.mutex_);
      error = node->answer(umockdev_ioctl_client_get_request(client),
                           umockdev_ioctl_client_get_arg(client), owner.calls_);
    }
    umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
    return TRUE;
  }

  UMockdevTestbed* testbed_;
  std::list<Handler> handlers_;  // their places stay put: the signals point to them
  std::string error_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The T that an ioctl's argument points to, read from the program's memory
// when made; Put writes value back there.
template <typename T>
class Pointed {
 public:
  explicit Pointed(UMockdevIoctlData* argument)
      : data_(umockdev_ioctl_data_resolve(argument, 0, sizeof(T), nullptr)) {
    if (data_ != nullptr) std::memcpy(&value, data_->data, sizeof(T));
  }
  ~Pointed() {
    if (data_ != nullptr) g_object_unref(data_);
  }
  Pointed(const Pointed&) = delete;
  Pointed& operator=(const Pointed&) = delete;

  [[nodiscard]] bool Readable() const { return data_ != nullptr; }
  void Put() { umockdev_ioctl_data_update(data_, 0, reinterpret_cast<guint8*>(&value), sizeof(T)); }

  // The size bytes that a pointer at offset in value points to; empty when
  // they cannot be read.
  [[nodiscard]] std::vector<std::uint8_t> Follow(std::size_t offset, std::size_t size) const {
    UMockdevIoctlData* pointed = umockdev_ioctl_data_resolve(data_, offset, size, nullptr);
    if (pointed == nullptr) return {};
    std::vector<std::uint8_t> bytes(pointed->data, pointed->data + size);
    g_object_unref(pointed);
    return bytes;
  }

  T value{};

 private:
  UMockdevIoctlData* data_;
};

}  // namespace test_support
