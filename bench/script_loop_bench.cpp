// The cost of one script command: a counted loop of ten million iterations that
// adds 1 to an integer variable, compiled by the writer and run by the real
// dispatcher (two commands per iteration: the assignment and the loop end);
// one evaluator run of a ten-operator integer expression; and, for scale, Lua
// 5.4 running the equivalent loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "script/decoded_expression.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"
#include "tools/lib/expression_compiler.h"
#include "tools/lib/in_memory_scripts.h"

#ifdef QORVEL_HAVE_LUA
#include <lua.hpp>
#endif

namespace {

constexpr int64_t kIterations = 10000000;
// The loop start, then the assignment and the loop end per turn, and the final wait.
constexpr int64_t kCommandsPerRun = 2 * kIterations + 2;

const std::string kLoopScript = R"(
global int $1000 = 0
:SYSTEM_START
  loop 10000000
    $1000 += 1
  end
  Wait frames=1
)";

void BM_ScriptCountedLoop(benchmark::State& state) {
    std::string error;
    if (!PrepareSystemScript(kLoopScript, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        SetElementInt(1000, 0, 0);
        const auto begin = std::chrono::steady_clock::now();
        RunSystemScriptPass();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (GetElementInt(1000, 0) != kIterations) {
            state.SkipWithError("the loop did not count to ten million");
            break;
        }
    }
    if (state.iterations() > 0)
        state.counters["ns_per_command"] = seconds * 1e9 / (double(kCommandsPerRun) * double(state.iterations()));
    ReleaseSystemScript();
}
BENCHMARK(BM_ScriptCountedLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten operators over one integer variable.
void BM_TenOperatorIntegerExpression(benchmark::State& state) {
    CreateVariableTable(1001);
    SetVariableShape(1000, kVariableInt, 0, nullptr);
    AllocIntVariable(1000, 37);
    VariableNames names;
    names.types[1000] = kVariableInt;
    CompiledExpression compiled;
    std::string error;
    // * + - / % + ^ & | -
    if (!CompileExpression("$1000 * 3 + 7 - $1000 / 2 % 5 + (4 ^ $1000) & 255 | 16 - 1", names, &compiled, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const uint32_t length = static_cast<uint32_t>(compiled.code.size());
    for (auto _ : state) benchmark::DoNotOptimize(EvalExprInt(compiled.code.data(), length));
    CreateVariableTable(0);
}
BENCHMARK(BM_TenOperatorIntegerExpression);

// The same expression in the form the loader decodes it into, as the commands run it.
void BM_TenOperatorIntegerExpressionDecoded(benchmark::State& state) {
    CreateVariableTable(1001);
    SetVariableShape(1000, kVariableInt, 0, nullptr);
    AllocIntVariable(1000, 37);
    VariableNames names;
    names.types[1000] = kVariableInt;
    CompiledExpression compiled;
    std::string error;
    std::vector<DecodedOp> ops;
    if (!CompileExpression("$1000 * 3 + 7 - $1000 / 2 % 5 + (4 ^ $1000) & 255 | 16 - 1", names, &compiled, &error) ||
        !DecodeIntExpression(compiled.code.data(), static_cast<uint32_t>(compiled.code.size()), &ops)) {
        state.SkipWithError("the expression did not compile and decode");
        return;
    }
    const uint32_t length = static_cast<uint32_t>(compiled.code.size());
    const DecodedExpression form{0, static_cast<uint32_t>(ops.size()), 0, length};
    for (auto _ : state) benchmark::DoNotOptimize(EvalDecodedInt(&form, ops.data(), compiled.code.data(), length));
    if (EvalDecodedInt(&form, ops.data(), compiled.code.data(), length) != EvalExprInt(compiled.code.data(), length))
        state.SkipWithError("the decoded form and the byte code disagree");
    CreateVariableTable(0);
}
BENCHMARK(BM_TenOperatorIntegerExpressionDecoded);
const bool kExpressionRatio = AddBenchRatio("decoded expression / byte-code expression",
                                            "BM_TenOperatorIntegerExpressionDecoded",
                                            "BM_TenOperatorIntegerExpression");

#ifdef QORVEL_HAVE_LUA
// The same loop in Lua: `global` adds to a global variable, as the script adds to
// a numbered variable of the engine's table; `local` to a register.
void BM_LuaCountedLoop(benchmark::State& state, const char* chunk) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_loadstring(lua, chunk) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    const int function = luaL_ref(lua, LUA_REGISTRYINDEX);
    double seconds = 0;
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, function);
        const auto begin = std::chrono::steady_clock::now();
        const int status = lua_pcall(lua, 0, 1, 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (status != LUA_OK || lua_tointeger(lua, -1) != kIterations) {
            state.SkipWithError("the Lua loop failed");
            break;
        }
        lua_pop(lua, 1);
    }
    if (state.iterations() > 0)
        state.counters["ns_per_iteration"] = seconds * 1e9 / (double(kIterations) * double(state.iterations()));
    lua_close(lua);
}
BENCHMARK_CAPTURE(BM_LuaCountedLoop, global, "v = 0 for i = 1, 10000000 do v = v + 1 end return v")
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LuaCountedLoop, local, "local v = 0 for i = 1, 10000000 do v = v + 1 end return v")
    ->Unit(benchmark::kMillisecond)->UseRealTime();

const bool kRatios = AddBenchRatio("script loop / Lua loop on a global", "BM_ScriptCountedLoop",
                                   "BM_LuaCountedLoop/global") &&
                     AddBenchRatio("script loop / Lua loop on a local", "BM_ScriptCountedLoop",
                                   "BM_LuaCountedLoop/local");
#endif

}  // namespace
