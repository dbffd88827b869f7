// Expression evaluation as the commands run it: a typical condition over an array
// element, float arithmetic and a text join, each one evaluator run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/engine_state.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

struct ByteCode {
    std::vector<uint8_t> bytes;
    ByteCode& Token(char op, std::initializer_list<uint8_t> payload = {}) {
        bytes.push_back(static_cast<uint8_t>(op));
        bytes.push_back(static_cast<uint8_t>(payload.size()));
        bytes.push_back(0);
        bytes.insert(bytes.end(), payload);
        return *this;
    }
    ByteCode& Byte(int8_t v) { return Token('B', {static_cast<uint8_t>(v)}); }
    ByteCode& Var(char op, uint16_t n) { return Token(op, {0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)}); }
};

// The variables the expressions read, made by every case for itself: another
// case may have dropped or replaced the table since (they run in any order).
struct Variables {
    Variables() {
        CreateVariableTable(1010);
        const uint32_t sizes[1] = {100};
        SetVariableShape(1000, kVariableInt, 1, sizes);
        AllocIntVariable(1000, 4);
        SetVariableShape(1001, kVariableInt, 0, sizes);
        AllocIntVariable(1001, 7);
        SetVariableShape(1002, kVariableText, 0, sizes);
        AllocStringVariable(1002, "name", 4);
    }
    ~Variables() { CreateVariableTable(0); }
};

// True when one run of `evaluate` raised no error; an error's report would
// be timed instead of the evaluation, and its quit request would reach the
// cases after this one.
template <typename Evaluate>
bool EvaluatesCleanly(benchmark::State& state, Evaluate evaluate) {
    evaluate();
    if (!gQuitRequested) return true;
    gQuitRequested = 0;
    state.SkipWithError("the expression raised an error");
    return false;
}

// a[i + 1] * 3 + 1 > 10 && i < 50
void BM_IntegerCondition(benchmark::State& state) {
    Variables variables;
    ByteCode c;
    c.Var('V', 1000).Var('H', 1001).Byte(1).Token('+').Token(')').Byte(3).Token('*').Byte(1).Token('+');
    c.Byte(10).Token('>').Var('H', 1001).Byte(50).Token('<').Token('&');
    const auto evaluate = [&] { return EvalExprInt(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())); };
    if (!EvaluatesCleanly(state, evaluate)) return;
    for (auto _ : state) benchmark::DoNotOptimize(evaluate());
}
BENCHMARK(BM_IntegerCondition);

// (i * 2.5 + 1) / 3 in float arithmetic
void BM_FloatArithmetic(benchmark::State& state) {
    Variables variables;
    ByteCode c;
    double f = 2.5;
    uint8_t raw[8];
    std::memcpy(raw, &f, 8);
    c.Var('H', 1001).Token('F', {raw[0], raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7]}).Token('*');
    c.Byte(1).Token('+').Byte(3).Token('/');
    const auto evaluate = [&] { return EvalExprDouble(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())); };
    if (!EvaluatesCleanly(state, evaluate)) return;
    for (auto _ : state) benchmark::DoNotOptimize(evaluate());
}
BENCHMARK(BM_FloatArithmetic);

// "Hello, " + name + s(i)
void BM_TextJoin(benchmark::State& state) {
    Variables variables;
    ByteCode c;
    c.Token('M', {'"', 'H', 'e', 'l', 'l', 'o', ',', ' ', '"'}).Var('H', 1002).Token('+');
    c.Var('H', 1001).Token('s').Token('+');
    char out[kScriptTextCapacity];
    const auto evaluate = [&] { return EvalExprString(out, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())); };
    if (!EvaluatesCleanly(state, evaluate)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextJoin);

}  // namespace
