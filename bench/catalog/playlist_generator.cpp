/*
 * Builds a synthetic M3U playlist from fixed word tables and a seeded number generator. A file is
 * opened by path and handed to the streaming writer, which composes one entry at a time in a text
 * buffer and flushes that buffer as it fills. The entry's index decides its kind, and random draws
 * decide its wording, line ending and optional extra lines. The draws share one sequence, so
 * adding, removing or moving one changes the entries after it.
 */
#include "playlist_generator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace veld::bench {
namespace {

// xorshift64*: the same sequence on every platform and standard library.
class Random {
public:
  // The seed must not be zero: shifts and xors of zero stay zero, and each draw would then return
  // 0.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ull;
  }
  // Gives 0 to n - 1; n must be at least 1, since the remainder by zero is undefined.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  template <std::size_t N>
  std::string_view pick(const std::array<std::string_view, N>& words) { return words[below(N)]; }

private:
  std::uint64_t state_;
};

// The length of a table is the divisor of its draw, so adding or removing a word in any of these
// tables changes the generated list.
constexpr std::array<std::string_view, 10> live_groups = {
    "Canais | Esportes", "Canais | Notícias", "Canais | Filmes e Séries", "Canais | Infantil",
    "Canais | Variedades", "Canais | Documentários", "Canais | Religiosos", "Canais | Abertos",
    "CANAIS | 4K", "Esportes PPV"};
constexpr std::array<std::string_view, 12> movie_groups = {
    "Filmes | Ação", "Filmes | Aventura", "Filmes | Comédia", "Filmes | Drama", "Filmes | Terror",
    "Filmes | Ficção Científica", "Filmes | Animação", "Filmes | Lançamentos 2024", "Filmes | Nacionais",
    "FILMES | 4K", "VOD | Legendados", "Filmes | Romance"};
constexpr std::array<std::string_view, 10> series_groups = {
    "Séries | Drama", "Séries | Comédia", "Séries | Crime", "Séries | Novelas", "Séries | Animes",
    "Séries | Documentários", "SÉRIES | Netflix", "Séries | HBO Max", "Séries | Infantis", "Séries | Reality Show"};
constexpr std::array<std::string_view, 16> channel_words = {
    "Globo", "Record", "SBT", "Band", "ESPN", "SporTV", "Premiere", "Telecine", "HBO", "Discovery",
    "Cultura", "GloboNews", "CNN Brasil", "Cartoon", "Multishow", "Canal Brasil"};
constexpr std::array<std::string_view, 8> channel_tags = {"HD", "FHD", "SD", "4K", "H265", "", "", ""};
constexpr std::array<std::string_view, 10> regions = {"SP", "RJ", "MG", "RS", "BA", "PE", "PR", "DF", "", ""};
constexpr std::array<std::string_view, 24> title_words = {
    "Coração", "Ação", "São Paulo", "Pânico", "Avó", "Ética", "Lição", "Família", "Último", "Céu",
    "Noite", "Estrada", "Mistério", "Vingança", "Amor", "Guerra", "Cidade", "Fúria", "Além", "Sombras",
    "Destino", "Código", "Herança", "Jornada"};
constexpr std::array<std::string_view, 8> subtitles = {
    "O Retorno", "Parte 2", "A Origem", "o Começo", "A Revolução", "Capítulo Final", "A Lenda", "Sem Limites"};

void append_title(std::string& out, Random& random, bool upper) {
  // Two declarators, so the first word is drawn before the second.
  const std::string_view a = random.pick(title_words), b = random.pick(title_words);
  std::string title = std::string(a) + " " + std::string(b);
  if (upper) {
    // Only ASCII letters change. The bytes of accented letters in UTF-8 lie outside a to z and
    // stay whole, so "Ação" becomes "AçãO".
    for (char& c : title)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  out += title;
}

}  // namespace

void write_playlist(std::FILE* out, std::size_t entries, const std::optional<LogoAddresses>& logos) {
  Random random(0x5eed5eedull);
  std::string buffer;
  buffer += "#EXTM3U url-tvg=\"http://127.0.0.1:8080/xmltv.php?username=usuario&password=senha\" "
            "x-tvg-url=\"http://127.0.0.1:8080/epg.xml.gz\"\n";
  std::string name, tvg_name;
  for (std::size_t i = 0; i < entries; ++i) {
    // The last digit of the index picks the kind: 0 live, 1 to 3 movie, 4 to 9 series. With 25
    // entries that gives 3, 9 and 13.
    const std::size_t bucket = i % 10;
    // Drawn once per entry and used for all its lines, so one file mixes both endings.
    const bool crlf = random.below(20) == 0;
    const char* eol = crlf ? "\r\n" : "\n";
    std::string_view group, kind_path, extension;
    std::string tvg_id;
    name.clear();
    if (bucket == 0) {
      group = random.pick(live_groups);
      kind_path = "live", extension = "ts";
      const std::string_view channel = random.pick(channel_words);
      if (random.below(5) == 0) name = "BR: ";
      name += channel;
      for (const std::string_view word : {random.pick(regions), random.pick(channel_tags)}) {
        // Skipping an empty word avoids a doubled or trailing space in the name.
        if (word.empty()) continue;
        name += ' ';
        name += word;
      }
      // Made from the channel word alone, so variants by region or quality share one guide id:
      // "CNN Brasil" gives "CNN.Brasil.br". Movies and series leave it empty.
      tvg_id = std::string(channel) + ".br";
      for (char& c : tvg_id)
        if (c == ' ') c = '.';
      tvg_name = name;
    } else if (bucket <= 3) {
      group = random.pick(movie_groups);
      kind_path = "movie", extension = random.below(3) == 0 ? "mkv" : "mp4";
      append_title(name, random, random.below(4) == 0);
      // This comma lands in both the quoted tvg-name and the display name, so cutting the line at
      // its first or last comma would not give the name.
      name += ", ";
      name += random.pick(subtitles);
      name += " (" + std::to_string(1980 + random.below(45)) + ")";
      tvg_name = name;
    } else {
      group = random.pick(series_groups);
      kind_path = "series", extension = "mp4";
      append_title(name, random, random.below(4) == 0);
      name += " S" + std::to_string(1 + random.below(9)) + " E" + std::to_string(1 + random.below(24));
      tvg_name = name;
    }
    // Drawn either way, so that the rest of the list stays the same.
    char picture[17];
    // Sixteen hex digits and the terminator fill the 17 bytes exactly.
    std::snprintf(picture, sizeof picture, "%016llx", static_cast<unsigned long long>(random.next()));
    const std::string logo =
        logos ? logos->base + std::to_string(i % std::max<std::size_t>(1, logos->files)) + ".png?n=" + std::to_string(i)
              : "http://127.0.0.1:8080/images/" + std::string(picture) + ".jpg";
    buffer += "#EXTINF:-1 tvg-id=\"" + tvg_id + "\" tvg-name=\"" + tvg_name + "\" tvg-logo=\"" + logo +
              "\" group-title=\"" + std::string(group) + "\"," + name + eol;
    if (random.below(20) == 0) buffer += std::string("#EXTVLCOPT:http-user-agent=VeldBench/1.0") + eol;
    buffer += "http://127.0.0.1:8080/" + std::string(kind_path) + "/usuario/senha/" + std::to_string(100000 + i) + "." +
              std::string(extension) + eol;
    if (random.below(50) == 0) buffer += eol;
    // Checked between entries, so the buffer can pass 64 KiB by about one entry before it is
    // written.
    if (buffer.size() > (1u << 16)) {
      std::fwrite(buffer.data(), 1, buffer.size(), out);
      buffer.clear();
    }
  }
  // Writes what is left below the threshold; with zero entries that is the header alone.
  std::fwrite(buffer.data(), 1, buffer.size(), out);
}

std::size_t write_playlist_file(const std::string& path, std::size_t entries,
                                const std::optional<LogoAddresses>& logos) {
  // Binary mode keeps both line endings as composed, on any platform.
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  write_playlist(out, entries, logos);
  // Asked before closing, while the stream is still valid; the position counts bytes still
  // buffered. A failure gives -1, returned as 0.
  const long size = std::ftell(out);
  std::fclose(out);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

}  // namespace veld::bench
