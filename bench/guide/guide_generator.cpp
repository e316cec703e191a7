#include "guide_generator.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

namespace {

// Raw deflate of `in`, ending with `flush`, appended to `out`.
bool deflate_piece(z_stream& z, std::string_view in, int flush, std::string& out) {
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buffer[1 << 16];
  int status = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = deflate(&z, flush);
    if (status == Z_STREAM_ERROR) return false;
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (z.avail_out == 0 || z.avail_in != 0);
  return flush != Z_FINISH || status == Z_STREAM_END;
}

}  // namespace

std::uint64_t write_gzip_bomb(const std::filesystem::path& path, std::string_view head, std::uint64_t spaces,
                              std::string_view tail) {
  constexpr std::size_t block = std::size_t{1} << 20;
  const std::string mib(block, ' ');
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  std::string start, repeated, check, end;
  // Header: deflate, no flags, no time, no extra flags, unknown system.
  start.assign("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  bool ok = deflate_piece(z, head, Z_FULL_FLUSH, start);
  const std::uint64_t blocks = spaces / block;
  if (blocks > 0) ok = ok && deflate_piece(z, mib, Z_FULL_FLUSH, repeated);
  if (blocks > 1) ok = ok && deflate_piece(z, mib, Z_FULL_FLUSH, check) && check == repeated;
  ok = ok && deflate_piece(z, std::string(spaces % block, ' '), Z_NO_FLUSH, end) &&
       deflate_piece(z, tail, Z_FINISH, end);
  deflateEnd(&z);
  if (!ok) return 0;

  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
  const uLong crc_mib = crc32(0L, reinterpret_cast<const Bytef*>(mib.data()), static_cast<uInt>(block));
  for (std::uint64_t i = 0; i < blocks; ++i) crc = crc32_combine(crc, crc_mib, static_cast<z_off_t>(block));
  const uLong crc_rest = crc32(0L, reinterpret_cast<const Bytef*>(mib.data()), static_cast<uInt>(spaces % block));
  crc = crc32_combine(crc, crc_rest, static_cast<z_off_t>(spaces % block));
  crc = crc32_combine(crc, crc32(0L, reinterpret_cast<const Bytef*>(tail.data()), static_cast<uInt>(tail.size())),
                      static_cast<z_off_t>(tail.size()));
  const std::uint64_t length = head.size() + spaces + tail.size();
  for (int i = 0; i < 4; ++i) end += static_cast<char>((crc >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) end += static_cast<char>((length >> (8 * i)) & 0xFF);  // the size modulo 2^32

  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return 0;
  std::uint64_t written = std::fwrite(start.data(), 1, start.size(), file);
  // The second block was compressed too, to check that blocks repeat; it is
  // written like the others.
  for (std::uint64_t i = 0; i < blocks; ++i) written += std::fwrite(repeated.data(), 1, repeated.size(), file);
  written += std::fwrite(end.data(), 1, end.size(), file);
  return std::fclose(file) == 0 ? written : 0;
}

}  // namespace veld::bench
