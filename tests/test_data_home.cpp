// Every run a test makes appends a record to the update history. However a
// test binary is started (by ctest or by hand), the history goes to the build
// tree, never to the developer's own ~/.local/share. Tests that judge records
// point XDG_DATA_HOME at a folder of their own while they run.
#include <cstdlib>

namespace {
const bool kTestDataHome = ::setenv("XDG_DATA_HOME", TEST_DATA_HOME, 1) == 0;
}  // namespace
