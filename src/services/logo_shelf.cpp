/*
 * Turns the addresses the views draw into textures over several frames. A frame calls begin_frame,
 * then find for each logo, then end_frame. A logo that find misses is fetched and decoded by a
 * job, comes back through queue_ into decoded_ and becomes a texture in a later begin_frame.
 * textures_ and recent_ hold the same addresses, and bytes_ is the sum of their pixel sizes.
 */
#include "services/logo_shelf.h"

#include "platform/paths.h"
#include "services/logo_fetch.h"

#include <chrono>
#include <fstream>
#include <utility>
#include <vector>

namespace veld {
namespace fs = std::filesystem;

std::optional<LogoImage> read_logo_image(const fs::path& file, int side) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than allowed tells a file that grew past the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(logo_size_limit) + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer leaves the stream failed, so the byte count decides: exactly
  // the limit passes, one more is refused.
  const auto read = static_cast<std::size_t>(in.gcount());
  if (read == 0 || read > logo_size_limit) return std::nullopt;
  bytes.resize(read);
  return decode_logo_fitted(bytes, side);
}

LogoShelf::LogoShelf(platform::JobRunner& runner, std::optional<fs::path> cache_folder, LogoShelfLimits limits)
    : limits_(limits),
      queue_(runner, [settings = settings_](const std::string& url, platform::Processes& processes,
                                            const std::shared_ptr<const DownloadCancel>& cancel) {
        // Runs as a job. Settings are copied under the lock, which is released before the slow
        // file and network work so that begin_frame need not wait for it.
        LogoFetchContext context;
        std::optional<fs::path> cache;
        int side = 0;
        {
          std::lock_guard lock(settings->mutex);
          cache = settings->cache_folder;
          context.base_folder = settings->base_folder;
          side = settings->side;
        }
        if (cache) {
          platform::make_private_folder(cache->parent_path());
          platform::make_private_folder(*cache);
          context.logos = logo_cache_folder(*cache);
        } else if (!local_logo_path(url, context.base_folder)) {
          return LogoFetchResult{std::nullopt, LogoOrigin::unsupported};
        }
        context.now = std::chrono::system_clock::now();
        context.cancel = cancel;
        LogoFetchResult result = fetch_logo(url, context, processes);
        // After a cancel the queue drops the result, so decoding would be wasted.
        if (result.file && !cancel->requested()) result.image = read_logo_image(*result.file, side);
        return result;
      }) {
  settings_->cache_folder = std::move(cache_folder);
}

LogoShelf::~LogoShelf() { release_all(); }

void LogoShelf::release_all() {
  if (shell_)
    for (const auto& [url, entry] : textures_) shell_->destroy_texture(entry.texture.id);
  textures_.clear();
  recent_.clear();
  bytes_ = 0;
}

void LogoShelf::show_catalog(std::uint64_t catalog_generation, std::optional<fs::path> base_folder) {
  generation_ = catalog_generation;
  release_all();
  // Drops the old catalog's results, finished or still running, so that begin_frame cannot upload
  // them.
  queue_.clear();
  decoded_.clear();
  std::lock_guard lock(settings_->mutex);
  settings_->base_folder = std::move(base_folder);
}

void LogoShelf::begin_frame(Shell& shell, int pixel_side) {
  ++frame_;
  // Textures go back to the shell that made them, so this comes before shell_ changes.
  if (shell_ && shell_ != &shell) release_all();
  shell_ = &shell;
  if (const int side = std::max(1, pixel_side); side != side_) {
    side_ = side;
    std::lock_guard lock(settings_->mutex);
    settings_->side = side;
  }
  for (LogoFetched& fetched : queue_.take_finished())
    if (fetched.result.image) decoded_.push_back(std::move(fetched));
  // With 10 logos decoded and a limit of 4, three frames upload 4, 4 and 2.
  for (std::size_t made = 0; made < limits_.uploads_per_frame && !decoded_.empty(); ++made) {
    upload(shell, decoded_.front());
    decoded_.pop_front();
  }
  evict_over_budget();
}

void LogoShelf::upload(Shell& shell, LogoFetched& fetched) {
  if (textures_.contains(fetched.url)) return;
  const LogoImage& image = *fetched.result.image;
  const std::uintptr_t id = shell.create_texture(image.width, image.height, image.rgba.data());
  // No texture: the placeholder stays, and the address is not asked again.
  if (id == 0) return;
  recent_.push_front(fetched.url);
  // A 72 × 72 logo counts 72 · 72 · 4 = 20736 bytes. Marking it used in this frame keeps the
  // eviction that follows from taking it.
  Entry entry{{id, image.width, image.height}, image.rgba.size(), frame_, recent_.begin()};
  bytes_ += entry.bytes;
  textures_.emplace(std::move(fetched.url), entry);
}

void LogoShelf::evict_over_budget() {
  // Works from the least recently used end. With frame_ at 10, a texture used in frame 9 stays and
  // one from frame 8 goes; once the last stays, those before it are at least as recent.
  while (!recent_.empty() && (textures_.size() > limits_.textures || bytes_ > limits_.bytes)) {
    const auto found = textures_.find(recent_.back());
    // What the last frame drew stays, even over the budget.
    if (found->second.used_frame + 1 >= frame_) break;
    shell_->destroy_texture(found->second.texture.id);
    bytes_ -= found->second.bytes;
    // Otherwise the queue would refuse the address as already started, and the logo could not
    // return.
    queue_.forget(found->first);
    recent_.pop_back();
    textures_.erase(found);
  }
}

std::optional<LogoTexture> LogoShelf::find(std::string_view url) {
  if (url.empty()) return std::nullopt;
  const auto found = textures_.find(url);
  if (found == textures_.end()) {
    // Repeated each frame while missing, which renews a waiting request; once the fetch has
    // started it changes nothing.
    queue_.request(url);
    return std::nullopt;
  }
  Entry& entry = found->second;
  entry.used_frame = frame_;
  recent_.splice(recent_.begin(), recent_, entry.recent);
  return entry.texture;
}

void LogoShelf::end_frame(Shell& shell) {
  // Must follow the frame's last find, or requests not yet renewed would be dropped.
  queue_.end_round();
  if (!decoded_.empty()) shell.request_repaint();
}

}  // namespace veld
