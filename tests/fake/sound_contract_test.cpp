// The scripted sound library (platform/fake) against the contract table
// that the built-in library keeps (tests/player/contract.h), through the
// entry points the program looks up. It runs the cases that need neither
// module files nor a second module; it leaves out:
//   - LoadErrors and AfterFailedStart: the fake reads no file, a load
//     succeeds or fails with the code a test scripts (fake::fail_load);
//   - TwoModules: the fake has one module, every load gives its handle.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "platform/fake/fake.h"
#include "platform/library.h"
#include "platform/sound_exports.h"
#include "tests/player/contract.h"

namespace contract {
// A case by its name, in the test's description.
void PrintTo(const Case* c, std::ostream* os) { *os << c->name; }
}  // namespace contract

namespace {

bool left_out(const contract::Case& c) {
  for (const char* name : {"LoadErrors", "AfterFailedStart", "TwoModules"})
    if (std::strcmp(c.name, name) == 0) return true;
  return false;
}

void report(void*, bool ok, const char* what) { EXPECT_TRUE(ok) << what; }

class FakeContract : public ::testing::TestWithParam<const contract::Case*> {
 protected:
  void SetUp() override {
    fake::reset();
    fake::set_event_log(false);
    // A position that moves from the first question after the start.
    fake::set_music_function([](std::uint64_t since_us) { return fake::Position{0, since_us > 0 ? 1 : 0}; });
  }
  void TearDown() override { fake::reset(); }
};

TEST_P(FakeContract, Holds) {
  const platform::LibraryHandle lib = platform::library_load("fmod.dll");
  ASSERT_NE(lib, nullptr);
  const contract::Entries e = platform::sound_entries(lib);
  const contract::Files files = {"test.mod", "missing.mod", "no-folder/x.mod", "folder", "text.txt", "empty.mod"};
  GetParam()->run(e, files, contract::Check{&report, nullptr});
  platform::library_free(lib);
}

std::vector<const contract::Case*> kept_cases() {
  std::vector<const contract::Case*> kept;
  for (const contract::Case& c : contract::CASES)
    if (!left_out(c)) kept.push_back(&c);
  return kept;
}

INSTANTIATE_TEST_SUITE_P(Table, FakeContract, ::testing::ValuesIn(kept_cases()),
                         [](const ::testing::TestParamInfo<const contract::Case*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
