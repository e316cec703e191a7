// Byte scans over many short texts: the parser and the search texts run
// these per line and per item, where a library call's set-up costs more than
// the scan. Sixteen bytes at a time with SSE2 (always there on x86-64), eight
// with plain words elsewhere; the last bytes one at a time, so nothing is
// read past the end of a text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VELD_SCAN_SSE2 1
#endif

namespace veld::text {

namespace scan_detail {

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t high_bits = 0x8080808080808080ull;

inline std::uint64_t load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The index of the byte of the first (lowest-addressed) high bit in `bits`.
inline std::size_t first_marked(std::uint64_t bits) {
  if constexpr (std::endian::native == std::endian::big) return static_cast<std::size_t>(std::countl_zero(bits)) / 8;
  return static_cast<std::size_t>(std::countr_zero(bits)) / 8;
}

// The high bit of each byte of `word` that equals `c` (exact: no false hits).
inline std::uint64_t equal_bytes(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (ones * c);
  return ~(((x & ~high_bits) + ~high_bits) | x) & high_bits;
}

}  // namespace scan_detail

// The length of the run of ASCII bytes at the start of `s` (from `from`).
inline std::size_t ascii_prefix(std::string_view s, std::size_t from = 0) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = from;
#ifdef VELD_SCAN_SSE2
  for (; i + 16 <= n; i += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t high = scan_detail::load64(p + i) & scan_detail::high_bits;
    if (high != 0) return i + scan_detail::first_marked(high);
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

// The first `c` in `s` at or after `from`; npos when there is none.
inline std::size_t find_byte(std::string_view s, char c, std::size_t from = 0) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = from;
#ifdef VELD_SCAN_SSE2
  const __m128i wanted = _mm_set1_epi8(c);
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t hits = scan_detail::equal_bytes(scan_detail::load64(p + i), static_cast<unsigned char>(c));
    if (hits != 0) return i + scan_detail::first_marked(hits);
  }
  for (; i < n; ++i)
    if (p[i] == c) return i;
  return std::string_view::npos;
}

// The first of `a` or `b` in `s` at or after `from`; npos when neither occurs.
inline std::size_t find_either(std::string_view s, char a, char b, std::size_t from = 0) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = from;
#ifdef VELD_SCAN_SSE2
  const __m128i wanted_a = _mm_set1_epi8(a), wanted_b = _mm_set1_epi8(b);
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, wanted_a), _mm_cmpeq_epi8(block, wanted_b)));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t word = scan_detail::load64(p + i);
    const std::uint64_t hits = scan_detail::equal_bytes(word, static_cast<unsigned char>(a)) |
                               scan_detail::equal_bytes(word, static_cast<unsigned char>(b));
    if (hits != 0) return i + scan_detail::first_marked(hits);
  }
  for (; i < n; ++i)
    if (p[i] == a || p[i] == b) return i;
  return std::string_view::npos;
}

// The first occurrence of `needle` (at least two bytes) in `s` at or after
// `from`; npos when there is none. Candidates are the places where both the
// first and the last byte of the needle match, sixteen places at a time.
inline std::size_t find_text(std::string_view s, std::string_view needle, std::size_t from = 0) {
  const std::size_t m = needle.size();
  if (m < 2 || s.size() < m) return s.find(needle, from);
  const char* p = s.data();
  const std::size_t last = s.size() - m;  // the last place a match can start
  std::size_t i = from;
#ifdef VELD_SCAN_SSE2
  const __m128i first = _mm_set1_epi8(needle.front()), final = _mm_set1_epi8(needle.back());
  for (; i + 16 <= last + 1; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (std::memcmp(p + at + 1, needle.data() + 1, m - 2) == 0) return at;
      mask &= mask - 1;
    }
  }
#endif
  if (i > last) return std::string_view::npos;
  return s.find(needle, i);
}

// Copies `n` ASCII bytes from `from` to `to` with A–Z lower-cased, eight at
// a time. Every byte must be below 0x80.
inline void lower_ascii(char* to, const char* from, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t word = scan_detail::load64(from + i);
    // The high bit of a byte is set past 'A' - 1 in `at_least_a` and past 'Z'
    // in `past_z`; no byte carries into the next, every byte being ASCII.
    const std::uint64_t at_least_a = word + scan_detail::ones * (0x80 - 'A');
    const std::uint64_t past_z = word + scan_detail::ones * (0x80 - 'Z' - 1);
    const std::uint64_t upper = (at_least_a ^ past_z) & scan_detail::high_bits;
    const std::uint64_t lowered = word | (upper >> 2);
    std::memcpy(to + i, &lowered, 8);
  }
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(from[i]);
    to[i] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  }
}

// A quick 64-bit hash of `s` for tables and lookups inside one process (the
// values are never stored): eight bytes at a time, the last word read
// overlapping the one before it.
inline std::uint64_t quick_hash(std::string_view s) {
  constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t h = k ^ (n * 0xFF51AFD7ED558CCDull);
  const auto mix = [&](std::uint64_t word) {
    h = (h ^ word) * k;
    h ^= h >> 29;
  };
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 < n; i += 8) mix(scan_detail::load64(p + i));
    mix(scan_detail::load64(p + n - 8));
  } else {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    mix(word);
  }
  h ^= h >> 32;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return h;
}

}  // namespace veld::text
