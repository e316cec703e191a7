// The channel logos the views draw: textures of the logos already decoded,
// the most recently drawn kept within a count and a byte budget, and the
// fetches of those still missing, asked for only by what is drawn. Used on
// the UI thread only; fetching and decoding run as jobs.
#pragma once

#include "platform/job_runner.h"
#include "services/logo_queue.h"
#include "services/window.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veld {

// A logo ready to draw: a texture of the shell's and its size in pixels.
struct LogoTexture {
  std::uintptr_t id = 0;
  int width = 0, height = 0;
};

struct LogoShelfLimits {
  std::size_t textures = 600;
  std::size_t bytes = std::size_t{64} << 20;
  // Textures made per frame at most: each is a copy to the GPU.
  std::size_t uploads_per_frame = 4;
};

// The file of a logo read (at most logo_size_limit bytes) and decoded to fit
// a square of `side` pixels; absent for the placeholder.
std::optional<LogoImage> read_logo_image(const std::filesystem::path& file, int side);

class LogoShelf {
public:
  // Downloads go to cache_folder / "logos"; without a cache folder only
  // local files are read.
  LogoShelf(platform::JobRunner& runner, std::optional<std::filesystem::path> cache_folder,
            LogoShelfLimits limits = {});
  // Frees the textures through the shell last given to begin_frame, which
  // must still be there.
  ~LogoShelf();
  LogoShelf(const LogoShelf&) = delete;
  LogoShelf& operator=(const LogoShelf&) = delete;

  // Whether the logos held are those of this catalog generation.
  bool shows(std::uint64_t catalog_generation) const { return generation_ == catalog_generation; }
  // Another catalog: every texture is freed and every request forgotten;
  // relative logo paths are read from `base_folder` from now on.
  void show_catalog(std::uint64_t catalog_generation, std::optional<std::filesystem::path> base_folder);
  // Once a frame, before anything is drawn. `pixel_side` is the size logos
  // are decoded for. Makes textures of a few of the logos decoded since.
  void begin_frame(Shell& shell, int pixel_side);
  // The logo's texture when it is ready; otherwise asks for it in this frame
  // and returns nothing (the placeholder is drawn).
  std::optional<LogoTexture> find(std::string_view url);
  // After everything is drawn: what was not asked for again in this frame
  // is no longer wanted, and fetches start. Asks for another frame while
  // decoded logos wait for their textures.
  void end_frame(Shell& shell);

  std::size_t texture_count() const { return textures_.size(); }
  std::size_t texture_bytes() const { return bytes_; }
  const LogoQueue& queue() const { return queue_; }

private:
  struct Settings {
    std::mutex mutex;
    std::optional<std::filesystem::path> cache_folder;
    std::optional<std::filesystem::path> base_folder;
    int side = 72;
  };
  struct Entry {
    LogoTexture texture;
    std::size_t bytes = 0;
    std::uint64_t used_frame = 0;
    std::list<std::string>::iterator recent;
  };

  void release_all();
  void upload(Shell& shell, LogoFetched& fetched);
  void evict_over_budget();

  LogoShelfLimits limits_;
  std::shared_ptr<Settings> settings_ = std::make_shared<Settings>();
  LogoQueue queue_;
  Shell* shell_ = nullptr;
  std::optional<std::uint64_t> generation_;
  int side_ = 0;  // as the jobs were last told
  std::uint64_t frame_ = 0;
  std::deque<LogoFetched> decoded_;
  // Looked up without a copy of the address: every row on screen asks in
  // every frame.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> textures_;
  std::list<std::string> recent_;  // most recently drawn first
  std::size_t bytes_ = 0;
};

}  // namespace veld
