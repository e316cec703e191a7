#include "guide_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace veld::bench {
namespace {

class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 16> title_words = {
    "Jornal", "Novela", "Futebol", "Esporte", "Cinema", "Sessão", "Tarde", "Noite", "Manhã", "Brasil",
    "Notícias", "História", "Ciência", "Música", "Viagem", "Cozinha"};
constexpr std::array<std::string_view, 24> desc_words = {
    "o",       "a",        "de",      "programa", "apresenta", "as",      "principais", "notícias",
    "do",      "dia",      "com",     "análise",  "entrevistas", "ao",    "vivo",       "reportagens",
    "sobre",   "cultura",  "política", "economia", "&amp;",    "esportes", "convidados", "especiais"};
constexpr std::array<std::string_view, 8> categories = {"Notícias", "Esporte",  "Filme",        "Série",
                                                        "Infantil", "Variedades", "Documentário", "Novela"};

std::string clock_text(int day, int minutes) {
  // December 2026 onwards; days past the 31st roll into the next months.
  int year = 2026, month = 12, d = 20 + day;
  static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  while (d > month_days[month - 1]) {
    d -= month_days[month - 1];
    if (++month > 12) month = 1, ++year;
  }
  char out[48];
  std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d00 -0300", year % 10000, month, d % 100, (minutes / 60) % 100,
                minutes % 60);
  return out;
}

void words(std::string& out, Random& random, const auto& list, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ' ';
    out += list[random.below(list.size())];
  }
}

}  // namespace

std::uint64_t write_guide(const std::filesystem::path& path, const GuideShape& shape) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return 0;
  Random random(shape.seed);
  std::uint64_t written = 0;
  std::string out;
  auto flush = [&](bool force) {
    if (!force && out.size() < (1u << 20)) return;
    written += std::fwrite(out.data(), 1, out.size(), file);
    out.clear();
  };

  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
         "<tv generator-info-name=\"veld-bench\" generator-info-url=\"http://127.0.0.1/\">\n";
  for (std::size_t c = 0; c < shape.channels; ++c) {
    const std::string id = std::string("Canal") + std::to_string(c) + ".br";
    out += std::string("  <channel id=\"") + id + "\">\n    <display-name lang=\"pt\">Canal " + std::to_string(c) +
           " HD</display-name>\n    <icon src=\"http://127.0.0.1/logos/" + std::to_string(c) + ".png\" />\n"
           "  </channel>\n";
  }
  for (std::size_t c = 0; c < shape.channels; ++c) {
    const std::string channel = std::string("Canal") + std::to_string(c) + ".br";
    for (int day = 0; day < shape.days; ++day) {
      int minute = 0;
      while (minute < 24 * 60) {
        const int length = std::min(24 * 60 - minute, static_cast<int>(30 + 15 * random.below(8)));
        out += std::string("  <programme start=\"") + clock_text(day, minute) + "\" stop=\"" +
               clock_text(day, minute + length == 24 * 60 ? 24 * 60 - 1 : minute + length) + "\" channel=\"" +
               channel + "\">\n    <title lang=\"pt\">";
        words(out, random, title_words, 2 + random.below(3));
        out += "</title>\n";
        if (random.below(4) != 0) {
          out += std::string("    <sub-title lang=\"pt\">Episódio ") + std::to_string(1 + random.below(200)) + "</sub-title>\n";
        }
        out += "    <desc lang=\"pt\">";
        words(out, random, desc_words, 5 + random.below(12));
        out += ".</desc>\n";
        for (std::size_t k = 0, n = 1 + random.below(2); k < n; ++k) {
          out += "    <category lang=\"pt\">";
          out += categories[random.below(categories.size())];
          out += "</category>\n";
        }
        if (random.below(2) == 0) {
          out += std::string("    <episode-num system=\"xmltv_ns\">") + std::to_string(random.below(10)) + "." +
                 std::to_string(random.below(40)) + ".</episode-num>\n";
        }
        if (random.below(3) == 0)
          out += std::string("    <rating system=\"ClassInd\"><value>") + std::to_string(10 + 2 * random.below(4)) +
                 "</value></rating>\n";
        out += "  </programme>\n";
        minute += length;
        flush(false);
      }
    }
  }
  out += "</tv>\n";
  flush(true);
  std::fclose(file);
  return written;
}

}  // namespace veld::bench
