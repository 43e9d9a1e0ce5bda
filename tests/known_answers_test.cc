// Known answers, computed outside this code base.  A regression names the
// key or the length it broke at.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reference.h"

namespace {

struct Vector {
  std::string key;
  std::uint32_t want[4];  // __ham_func2 .. __ham_func5
};

const Vector kVectors[] = {
    {"", {0x00000000, 0x00000000, 0x00000000, 0x00000000}},
    {std::string(1, '\0'), {0x9c39c33d, 0x00000000, 0x00000000, 0x00000000}},
    {std::string(2, '\0'), {0x2b208df2, 0x00000000, 0x00000000, 0x00000000}},
    {"a", {0x9c39c39e, 0x00000061, 0x00000061, 0x00000061}},
    {std::string("a\0", 2), {0xf93d9c2b, 0x006117df, 0x00000c81, 0x610098b3}},
    {"ab", {0xf93d9c8d, 0x00611841, 0x00000ce3, 0x610098d1}},
    {"abc", {0xee328325, 0x3025f862, 0x0001a9a6, 0x84f09160}},
    {"abcdefgh", {0x6f74628c, 0x6f740104, 0xeaf655a4, 0x95edc778}},
    {"abcdefghi", {0xb9421c52, 0x6e904065, 0x49c10a8d, 0x7d510181}},
    {"\xff", {0x9c39c43c, 0x000000ff, 0x000000ff, 0x000000ff}},
    {"\xff\xff", {0x8d972b18, 0x00ff3fc0, 0x000021de, 0xff019192}},
};

TEST(KnownAnswers, Keys) {
  for (const Vector &v : kVectors)
    for (int f = 0; f < 4; f++)
      EXPECT_EQ(ref::kFuncs[f].lib(v.key.data(), static_cast<u_int32_t>(v.key.size())),
                v.want[f])
          << ref::kFuncs[f].name << " of a " << v.key.size() << "-byte key";
}

// Byte i of the buffer is the top byte of the (i + 1)th state of the LCG
// x = x * 1103515245 + 12345 (mod 2^32) from x = 1, so every byte value
// occurs; a key of length L is the first L bytes.
std::vector<unsigned char> GeneratedBuffer(std::size_t n) {
  std::vector<unsigned char> buf(n);
  std::uint32_t x = 1;
  for (unsigned char &b : buf) {
    x = x * 1103515245U + 12345U;
    b = static_cast<unsigned char>(x >> 24);
  }
  return buf;
}

struct Row {
  std::uint32_t len;
  std::uint32_t want[4];  // __ham_func2 .. __ham_func5
};

const Row kRows[] = {
    {      0, {0x00000000, 0x00000000, 0x00000000, 0x00000000}},
    {      1, {0x9c39c37e, 0x00000041, 0x00000041, 0x00000041}},
    {      2, {0x807601a1, 0x00411095, 0x000008f7, 0x410066c5}},
    {      3, {0xae28e0dd, 0x209814d2, 0x000127fe, 0x18a1c838}},
    {      4, {0x33822b56, 0x1a3f2072, 0x00262882, 0xfeae30ec}},
    {      5, {0x8e3ca81c, 0x95fafd07, 0x04eb39bb, 0xd837037d}},
    {      6, {0x3eb2d38e, 0xe5cb454e, 0xa25271b0, 0xdb9a7d52}},
    {      7, {0x35385f74, 0xd2540f0b, 0xeca0a889, 0x063348cf}},
    {      8, {0x9f19dd2d, 0xd1bab451, 0x80b5ba45, 0x91bb9d41}},
    {      9, {0x00cacb21, 0x514360ae, 0x976d03a4, 0xab588dec}},
    {     10, {0xae41ae45, 0x6042cae1, 0x850d7833, 0xa8676a8b}},
    {     11, {0x2f1ca7c4, 0x7b50ed69, 0x26bc7e9d, 0xa5ccb8db}},
    {     12, {0xd06de892, 0x46536d08, 0xfe4c526e, 0xdc4700f0}},
    {     13, {0x62d21f22, 0xbb8fd51b, 0xc7d6a051, 0xb3c679f3}},
    {     14, {0xd9ee1fbe, 0xfd807254, 0xc2aaab20, 0xf471f926}},
    {     15, {0x2d7733c8, 0xd4f02329, 0x18000f9d, 0xf56b36af}},
    {     16, {0x7b178889, 0x8a41a7db, 0x18020401, 0x06c715b9}},
    {     17, {0x0c229c40, 0xae034fc7, 0x18428503, 0x646732d9}},
    {     18, {0x9baf364f, 0x2297a2cb, 0x20932635, 0xe7750b49}},
    {     19, {0x32935116, 0x261c10d7, 0x32f7edb7, 0xa640c309}},
    {     20, {0x3b1ea7c6, 0x71bf25cc, 0x91f5a57a, 0xc0f307c8}},
    {     21, {0x3dac62fc, 0x23d64e1d, 0xd0aa55a3, 0x86953f31}},
    {     22, {0x4d74bb6c, 0x1fda39b6, 0xe5f50a96, 0x0df27ab0}},
    {     23, {0x59a1f219, 0x106a341a, 0xa4965da6, 0xa4b72340}},
    {     24, {0x7593d696, 0x3e3cd28e, 0x3762128e, 0x8c4c7de8}},
    {     25, {0xe6d9d08f, 0x2385d11e, 0x23a4647a, 0xc46a3414}},
    {     26, {0xf35710e9, 0x8f0c76d7, 0x9830f42f, 0x472ffb09}},
    {     27, {0x7833b500, 0xaae83f2b, 0x9e4f7a51, 0x19882f69}},
    {     28, {0x9c7a30f0, 0x4e528c48, 0x683ec524, 0x9a62a2f8}},
    {     29, {0x8ce57efa, 0xd2988605, 0x701769f1, 0x01468c25}},
    {     30, {0xb7e0fe0b, 0x598dfc1f, 0x7304a8f5, 0x270e9edb}},
    {     31, {0xf2fdaf87, 0x06100c98, 0xd399c88c, 0x57041236}},
    {     32, {0x01d1319b, 0x8a8b1a57, 0x46d2dafb, 0x3168abed}},
    {     33, {0x7d0f248e, 0x32927c57, 0x212e3b49, 0xb4c6a6f9}},
    {     34, {0x5a7507f1, 0xee6399bf, 0x46f5a4bf, 0x8db8d9ad}},
    {     35, {0x0eaffb67, 0x4441d6e2, 0x25aa3d80, 0xc6feabb6}},
    {     36, {0x94fc0256, 0xa315e268, 0xdaf1ee4a, 0xf8e84f48}},
    {     37, {0x06e7e654, 0x04cab7c9, 0x392fb7bb, 0x1db4ce69}},
    {     38, {0x71bfb11e, 0xe5ac3b24, 0x5f26afc8, 0x2ca0efe6}},
    {     39, {0x8c6dee44, 0xc0868e75, 0x43fca961, 0x2759a78b}},
    {     40, {0xfdd8ab4a, 0xef920f34, 0xc391d5ea, 0x7d22bfb8}},
    {     41, {0xaa444dac, 0x0425be81, 0x35cc93df, 0xb5b3ce1d}},
    {     42, {0x895bea44, 0xc3cae1fa, 0xef5f0ffa, 0x270d779c}},
    {     43, {0x12a3475e, 0x10e79d03, 0xdb410fb7, 0x16334ae9}},
    {     44, {0x3a0f49fb, 0xc602a3cd, 0x436306a7, 0xdbbeecdb}},
    {     45, {0xb1a84d1b, 0x5e734f8e, 0xafc3dba2, 0xc88edcda}},
    {     46, {0xb9d7739a, 0x8dee946c, 0xa83f505c, 0x92e5ab54}},
    {     47, {0x9a0ed9a5, 0x82228772, 0xb0295cba, 0x938cb5e2}},
    {     48, {0xd270ecce, 0x8df155c2, 0xb554f4ae, 0x28825272}},
    {     49, {0x46c6c6be, 0x44261ba1, 0x5ff38b51, 0x3727c995}},
    {     50, {0x6240c2ac, 0xe101cd00, 0x5e64f5d2, 0x68a255ee}},
    {     51, {0x27c71783, 0x2c71737a, 0x2b03b08c, 0xa58d45d0}},
    {     52, {0xd5d165cb, 0x63656b89, 0x8b79c28f, 0x6d64e6f3}},
    {     53, {0x2a96a078, 0xe17e76df, 0xfab21497, 0x28d790a1}},
    {     54, {0x8853e9d5, 0xf4fe41c1, 0x50f4a857, 0xec58ad93}},
    {     55, {0x0fe6e569, 0x8c532f1e, 0x6f89b3d6, 0xa2993ef6}},
    {     56, {0x3eecd589, 0xb79698ad, 0x60c02ee1, 0xed3e1d09}},
    {     57, {0x97fce0e3, 0xc6bc9318, 0x78c60b86, 0x81c7b5ae}},
    {     58, {0x6edb98a2, 0x7b8033e2, 0x91877d40, 0xfb630010}},
    {     59, {0xbf701cb7, 0x986ec4c6, 0xc2772568, 0xccd91918}},
    {     60, {0x2386fee3, 0x48086d41, 0x115bd2ef, 0x91c2804f}},
    {     61, {0x49f705e0, 0x2753e337, 0x3cd63107, 0xc42ffc65}},
    {     62, {0x5f3e3e92, 0x90dbeafe, 0xd79c525c, 0x3c8a528a}},
    {     63, {0xc9930548, 0x911cd4cb, 0xcb269e25, 0xd7bfef77}},
    {     64, {0xdcc61dd4, 0x8ae35e84, 0x2ffa6354, 0x1a25f8da}},
    {     65, {0x3d1ebc39, 0x8c7842c4, 0x2f46ce1c, 0x03c6bf66}},
    {     66, {0x3e7aabae, 0xd45c6e5c, 0x182091bc, 0x57df4db2}},
    {     67, {0x6506127a, 0xb11b2963, 0x1c32c9fb, 0x06874f89}},
    {     68, {0x231004c5, 0xbf122f7b, 0xa28c0979, 0xd00234b5}},
    {     69, {0xf549fa77, 0x34f4af82, 0xf40d38d6, 0x2878f8d2}},
    {     70, {0x9bacf64f, 0xb7b93131, 0x75b453c9, 0x886fb2a5}},
    {     71, {0x29ab1123, 0x67c41bfe, 0x2c3ecdd8, 0x6cd63950}},
    {     72, {0xd0517e1e, 0xa540e3b8, 0xb418890e, 0xa53c38c6}},
    {    100, {0x32caf3d7, 0x3cdaa20b, 0xedf27193, 0x29954ef1}},
    {    255, {0x6f066e35, 0x8a1fea06, 0x6599e2ba, 0xf9ae7996}},
    {    256, {0xf67f9b07, 0xe7e09857, 0x18d63ad7, 0xa3a967ff}},
    {   1023, {0x9e727588, 0x4a1cd2dd, 0xbac5ce1d, 0xeb38c2f1}},
    {   1024, {0x3dfb444a, 0x0ff4e528, 0x137f9282, 0x3b5ae1a6}},
    {   4095, {0x20335f00, 0xa9665935, 0xd0d96a25, 0xa473ba7b}},
    {   4096, {0x6c094a5b, 0x0964f429, 0xec06aee3, 0x5d2e8fbf}},
    {  65535, {0x6119cbbf, 0x97daa972, 0x4b72f0dc, 0x2e23cb72}},
    {  65536, {0x69923c24, 0x0841b30e, 0xb9d10c5c, 0x14594476}},
    {1048576, {0x737289dc, 0x6cd1f272, 0x42c61f94, 0x85b34f1a}},
};

TEST(KnownAnswers, GeneratedBufferPrefixes) {
  const std::vector<unsigned char> buf = GeneratedBuffer(1 << 20);
  for (const Row &row : kRows)
    for (int f = 0; f < 4; f++)
      EXPECT_EQ(ref::kFuncs[f].lib(buf.data(), row.len), row.want[f])
          << ref::kFuncs[f].name << " at length " << row.len;
}

}  // namespace
