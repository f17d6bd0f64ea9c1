#pragma once

// What a call that must be refused says.

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// The message of the Refusal that call throws; fails the test, and gives "",
// when call throws nothing. Any other exception escapes, so that a refusal of
// the wrong kind fails the test too.
template <typename Refusal, typename Call>
std::string RefusalOf(const Call& call) {
  try {
    call();
  } catch (const Refusal& e) {
    return e.what();
  }
  ADD_FAILURE() << "nothing was refused";
  return {};
}

}  // namespace test_support
