// Every test program gives the engine's shared-memory names a scope of its own
// before any test runs, so test programs run side by side (by one ctest, or by
// two builds tested at once) never meet in the compiler link. The engines and
// compiler stand-ins that a test starts inherit the scope. A scope set from
// outside is kept: the children of one run share it.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/shared_memory.h"

namespace {

const bool gScopeSet = [] {
    if (std::getenv(kSharedMemoryScopeVariable)) return false;
    const std::string scope = "test" + std::to_string(getpid());
    return setenv(kSharedMemoryScopeVariable, scope.c_str(), 0) == 0;
}();

}  // namespace
