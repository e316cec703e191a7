#include "library/remote.h"

#include <gtest/gtest.h>

namespace veld {
namespace {

TEST(UrlHash, NamesCacheFiles) {
  EXPECT_EQ(hash_hex(url_hash64("abc")), "ef09e0f4895a251d");
  EXPECT_EQ(cache_file_name("web_", "abc"), "web_ef09e0f4895a251d.m3u");
  // Lengths around the 8-byte block edge, where the 0xFF byte fills a block.
  EXPECT_NE(url_hash64("1234567"), url_hash64("12345678"));
  EXPECT_EQ(hash_hex(0), "0");
  EXPECT_EQ(hash_hex(0x0fULL), "f");
}

}  // namespace
}  // namespace veld
