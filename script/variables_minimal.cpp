// A small variable store for the loader until the full variables (element access,
// assignment, system variables) replace it: typed arrays with their shapes.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "script/loader_links.h"
#include "script/script_data.h"

namespace {
// Each field mirrors a VariableRecord field. Only the vector that matches `type` is read by the
// getters; the other two keep whatever an earlier allocation left in them.
struct MinimalVariable {
    uint8_t type = 0;
    uint8_t dimensionCount = 0;
    uint32_t sizes[kMaxDimensionCount] = {};
    int64_t elementCount = 0;
    std::vector<int64_t> ints;
    std::vector<double> doubles;
    std::vector<std::string> texts;
};

// Indexed by variable number. CreateVariableTable rebuilds it, which invalidates every pointer
// that Find returned earlier.
std::vector<MinimalVariable> gMinimalVariables;
constexpr int64_t kMaxElements = 4000000;

// Returns null for a number past the table, so callers need no separate bounds check.
MinimalVariable* Find(uint32_t number) {
    return number < gMinimalVariables.size() ? &gMinimalVariables[number] : nullptr;
}

// Element count from the shape; 0 after a report.
int64_t Recount(MinimalVariable& variable) {
    // The count is checked after each multiplication, so it never exceeds 4,000,000 times a uint32
    // size (about 1.7e16) and cannot overflow int64. With sizes 2000 and 3000, the second step
    // gives 6,000,000 and reports 101100. With no dimensions the count stays 1, which makes the
    // variable a scalar.
    int64_t count = 1;
    for (int d = 0; d < variable.dimensionCount; ++d) {
        count *= variable.sizes[d];
        if (count > kMaxElements) {
            ReportScriptError(101100, kFatal, kMaxElements);
            return 0;
        }
    }
    // A zero size in any dimension ends here. On both failure paths elementCount keeps its old
    // value.
    if (count <= 0) {
        ReportScriptErrorNoArgs(101110, kFatal);
        return 0;
    }
    variable.elementCount = count;
    return count;
}

bool Inside(const MinimalVariable* variable, int64_t element) {
    return variable && element >= 0 && element < variable->elementCount;
}
}  // namespace

// clear runs before resize, so after a failed allocation the table is left empty rather than
// keeping the old records.
int CreateVariableTable(uint32_t count) {
    try {
        gMinimalVariables.clear();
        gMinimalVariables.resize(count);
    } catch (const std::bad_alloc&) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    return 0;
}

void SetVariableShape(uint32_t number, uint8_t type, uint8_t dimensionCount, const uint32_t* sizes) {
    MinimalVariable* variable = Find(number);
    if (!variable) return;
    variable->type = type;
    // A count above kMaxDimensionCount is stored as 0, so the variable recounts as a scalar. Sizes
    // past the count are zeroed so stale sizes from an earlier shape never enter Recount.
    variable->dimensionCount = dimensionCount <= kMaxDimensionCount ? dimensionCount : 0;
    for (int d = 0; d < kMaxDimensionCount; ++d) variable->sizes[d] = d < variable->dimensionCount ? sizes[d] : 0;
}

int AllocIntVariable(uint32_t number, int64_t value) {
    MinimalVariable* variable = Find(number);
    // The type is set only after a successful recount, so a failed allocation leaves both the type
    // and the old values in place.
    if (!variable || !Recount(*variable)) return -1;
    variable->type = 1;
    variable->ints.assign(variable->elementCount, value);
    return 0;
}

int AllocFloatVariable(uint32_t number, double value) {
    MinimalVariable* variable = Find(number);
    if (!variable || !Recount(*variable)) return -1;
    variable->type = 2;
    variable->doubles.assign(variable->elementCount, value);
    return 0;
}

int AllocStringVariable(uint32_t number, const char* text, uint32_t length) {
    MinimalVariable* variable = Find(number);
    if (!variable || !Recount(*variable)) return -1;
    variable->type = 3;
    // The text is built from `length` bytes, so embedded NULs are copied too. Every element
    // receives its own copy.
    variable->texts.assign(variable->elementCount, std::string(text, length));
    return 0;
}

int64_t GetElementInt(uint32_t number, int64_t element) {
    MinimalVariable* variable = Find(number);
    return Inside(variable, element) && variable->type == 1 ? variable->ints[element] : 0;
}

double GetElementDouble(uint32_t number, int64_t element) {
    MinimalVariable* variable = Find(number);
    return Inside(variable, element) && variable->type == 2 ? variable->doubles[element] : 0.0;
}

const char* GetElementString(uint32_t number, int64_t element) {
    MinimalVariable* variable = Find(number);
    // The pointer stays valid until this element's string changes or the table is rebuilt.
    return Inside(variable, element) && variable->type == 3 ? variable->texts[element].c_str() : nullptr;
}
