// The add dialog's file choice for real: zenity on an X server of the test's
// own, shown by a job on a thread of the system runner and answered with
// xdotool as a user would, while the test thread, standing in for the UI
// thread, keeps polling the jobs as every frame does.
#include "app/app_state.h"
#include "app/poll_jobs.h"
#include "fake_platform.h"
#include "library/playlist_actions.h"
#include "x_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace veld {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* dialog_title = "Selecionar playlist M3U";

testing::XServer server;

class RealFileDialog : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    server.start();
    if (server.running()) ::setenv("DISPLAY", server.name().c_str(), 1);
  }
  static void TearDownTestSuite() { server.stop(); }

  void SetUp() override {
    if (!server.running()) GTEST_SKIP() << server.problem();
    for (const char* program : {"zenity", "xdotool"})
      if (!found(program)) GTEST_SKIP() << program << " is not installed";
    // zenity reads and writes its settings and recent files under these.
    ::setenv("HOME", (fakes.root.path() / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (fakes.root.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (fakes.root.path() / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (fakes.root.path() / "cache").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
  }

  static bool found(const char* program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
      const auto colon = folders.find(':');
      const fs::path folder(std::string(folders.substr(0, colon)));
      if (!folder.empty() && ::access((folder / program).c_str(), X_OK) == 0) return true;
      folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    }
    return false;
  }

  // One xdotool command on the dialog's window; false when it is not
  // showing (yet) or the command failed.
  bool on_dialog(std::vector<std::string> command) {
    std::vector<std::string> args = {"search", "--onlyvisible", "--name", dialog_title};
    args.insert(args.end(), command.begin(), command.end());
    auto spawned = processes.spawn({"xdotool", args, {}, false, {}});
    auto* process = std::get_if<platform::ProcessHandle>(&spawned);
    return process && processes.wait(*process) == 0;
  }

  // Polls as the frames do for up to `limit`; true once the dialog's answer
  // was applied.
  bool answered_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      poll_jobs(*state);
      if (!state->add_form.file_dialog_busy) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // A dialog that has just appeared may drop keys it gets before it is ready,
  // so the answer is given again until it takes.
  bool answer(const std::vector<std::vector<std::string>>& commands) {
    for (int attempt = 0; attempt < 40; ++attempt) {
      for (const auto& command : commands)
        if (!on_dialog(command)) break;
      if (answered_within(1s)) return true;
    }
    return false;
  }

  testing::SandboxedPlatform fakes;
  platform::SystemProcesses processes;
  platform::SystemFileDialog file_dialog;
  platform::Platform platform{fakes.environment,     fakes.processes, fakes.child_windows, fakes.pipe_writer,
                              fakes.data_protection, fakes.clock,     file_dialog,
                              platform::system_job_runner()};
  std::unique_ptr<AppState> state = std::make_unique<AppState>(platform);
};

TEST_F(RealFileDialog, TheChosenFileArrivesThroughTheJobAndCancelChangesNothing) {
  // xdotool types through the keyboard map, which holds ASCII only.
  const fs::path file = fakes.root.path() / "Lista Real.m3u";
  std::ofstream(file) << "#EXTM3U\n";
  AddPlaylistForm& form = state->add_form;

  choose_local_file(*state, state->platform);
  EXPECT_TRUE(form.file_dialog_busy);
  // The dialog is up and this thread is free: nothing has come yet.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!on_dialog({"windowfocus", "--sync", "%1"}) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  poll_jobs(*state);
  ASSERT_TRUE(form.file_dialog_busy) << "the dialog ended without an answer";

  ASSERT_TRUE(answer({{"windowfocus", "--sync", "%1"},
                      {"key", "--window", "%1", "ctrl+l", "ctrl+a"},
                      {"type", "--window", "%1", "--delay", "10", file.string()},
                      {"key", "--window", "%1", "Return"}}));
  EXPECT_EQ(form.add_local_file, file);
  EXPECT_EQ(form.add_name, "Lista Real");
  EXPECT_FALSE(form.add_error);

  choose_local_file(*state, state->platform);
  ASSERT_TRUE(answer({{"windowfocus", "--sync", "%1"}, {"key", "--window", "%1", "Escape"}}));
  EXPECT_EQ(form.add_local_file, file);
  EXPECT_EQ(form.add_name, "Lista Real");
  EXPECT_FALSE(form.add_error);
}

}  // namespace
}  // namespace veld
