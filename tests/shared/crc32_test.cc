#include "shared/crc32.h"

#include <gtest/gtest.h>

namespace kelto {
namespace {

TEST(Crc32Test, KnownVectorsWithoutFinalInversion) {
  EXPECT_EQ(crc32Bytes("abc"), 0xCADBBE3Du);
  // The standard check value CBF43926 is the inverted register of "123456789".
  EXPECT_EQ(~crc32Bytes("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32Bytes(""), 0xFFFFFFFFu);
  EXPECT_EQ(crc32Update(0, 0), 0u);
  EXPECT_EQ(crc32Update(1, 0), 0x77073096u);  // table entry 1
}

}  // namespace
}  // namespace kelto
