// SPDX-License-Identifier: BSD-2-Clause
// The C++ front alone, as a caller includes it.  Every form is used once so
// that the warnings of its templates show here.
#include <hamhash.hpp>

static_assert(hamhash::func3("abc") == 0x3025f862U && hamhash::hash3{}("abc") == 0x3025f862U);
static_assert(hamhash::update3(hamhash::func3("ab"), "c") == 0x3025f862U);

std::size_t UseEveryForm(std::string_view key) {
  return hamhash::func2(key) + hamhash::func5(key.data(), key.size()) + hamhash::hash4{}(key) +
         hamhash::update3(1, key) + hamhash::update4(1, key.data(), key.size());
}

void UseMany(const std::string_view (&keys)[3], std::uint32_t (&values)[3]) {
  hamhash::many(__ham_func3, keys, values);
}
