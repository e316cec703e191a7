// Programme guide values. Times are clock numbers: YYYYMMDDhhmmss as written
// in the guide, compared as integers with the local wall clock. A guide's
// texts live in a few large buffers it owns; a programme holds views into
// them, so reading a guide copies each text once and allocates per buffer,
// not per programme.
#pragma once

#include "text/codepoints.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veld {

// The texts of a guide, appended while it is read and never moved or changed
// afterwards: a view returned by add stays valid for as long as this lives.
class GuideText {
public:
  GuideText() = default;
  GuideText(const GuideText&) = delete;
  GuideText& operator=(const GuideText&) = delete;

  // A copy of `text` in the storage.
  std::string_view add(std::string_view text);

private:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  std::vector<Buffer> buffers_;
  std::size_t used_ = 0;  // of the last buffer
};

// Every view is into the guide's GuideText or into static storage (string
// literals, the labels "00:00" … "99:99" and "--:--"), never null.
struct Programme {
  std::string_view title = "";
  std::string_view desc = "";
  std::string_view start_label = "";
  std::string_view stop_label = "";
  std::uint64_t start = 0;
  std::uint64_t stop = 0;
};

// Lower-cased channel key → that channel's programmes in file order, with the
// storage their texts are in. A copy shares the storage. Programmes added by
// hand must view texts that outlive the guide: literals, or texts given to
// `keep`.
class ProgrammeGuide : public std::unordered_map<std::string, std::vector<Programme>> {
public:
  // A copy of `text` that lives as long as this guide.
  std::string_view keep(std::string_view text);
  // The storage, made on first use.
  GuideText& text();

  // The characters of the programmes' titles and descriptions, counted where
  // the guide was read; unset for a guide built by hand.
  std::optional<std::vector<text::CodepointCount>> codepoints;

private:
  std::shared_ptr<GuideText> text_;
};

// "hh:mm" for `hour` and `minute` below 100, in static storage.
std::string_view clock_label(int hour, int minute);

// The characters of every programme's title and description
// (text::CodepointTally).
std::vector<text::CodepointCount> count_codepoints(const ProgrammeGuide& guide);

}  // namespace veld
