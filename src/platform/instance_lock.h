// One running copy of the program per user: a lock on a file in the data
// folder, which the system lets go of when the process ends, however it ends.
// The holder leaves its window's handle in the file, so that a later start can
// bring that window to the front instead of opening a second one.
#pragma once

#include "platform/native_window.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace veld::platform {

class InstanceLock {
public:
  enum class State {
    Held,           // this process is the one instance
    HeldElsewhere,  // another process holds it
    Unavailable,    // the file could not be opened: run without the lock
  };

  // Creates the file (private to the user) when it is missing.
  explicit InstanceLock(const std::filesystem::path& file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }

  // For the holder: the window a later start should raise.
  void publish_window(NativeWindowHandle window);
  // For a later start: the window the holder published, if any.
  std::optional<NativeWindowHandle> published_window() const;

private:
  std::filesystem::path file_;
  std::intptr_t handle_ = -1;  // a descriptor or a HANDLE value
  State state_ = State::Unavailable;
};

// Brings a top-level window of another process to the front, as far as the
// window system lets a program do that. False when it could not.
bool raise_window(NativeWindowHandle window);

// A short notice for a user who started the program from a menu, after it
// went to standard error: a message box on Windows, where a windowed program
// has no console; nothing more elsewhere.
void show_notice_box(std::string_view title, std::string_view text);

}  // namespace veld::platform
