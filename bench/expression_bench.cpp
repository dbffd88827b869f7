// Expression evaluation as the commands run it: a typical condition over an array
// element, float arithmetic and a text join, each one evaluator run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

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

void PrepareVariables() {
    static bool done = false;
    if (done) return;
    done = true;
    CreateVariableTable(1010);
    const uint32_t sizes[1] = {100};
    SetVariableShape(1000, kVariableInt, 1, sizes);
    AllocIntVariable(1000, 4);
    SetVariableShape(1001, kVariableInt, 0, sizes);
    AllocIntVariable(1001, 7);
    SetVariableShape(1002, kVariableText, 0, sizes);
    AllocStringVariable(1002, "name", 4);
}

// a[i + 1] * 3 + 1 > 10 && i < 50
void BM_IntegerCondition(benchmark::State& state) {
    PrepareVariables();
    ByteCode c;
    c.Var('V', 1000).Var('H', 1001).Byte(1).Token('+').Token(')').Byte(3).Token('*').Byte(1).Token('+');
    c.Byte(10).Token('>').Var('H', 1001).Byte(50).Token('<').Token('&');
    for (auto _ : state) benchmark::DoNotOptimize(EvalExprInt(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
}
BENCHMARK(BM_IntegerCondition);

// (i * 2.5 + 1) / 3 in float arithmetic
void BM_FloatArithmetic(benchmark::State& state) {
    PrepareVariables();
    ByteCode c;
    double f = 2.5;
    uint8_t raw[8];
    std::memcpy(raw, &f, 8);
    c.Var('H', 1001).Token('F', {raw[0], raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7]}).Token('*');
    c.Byte(1).Token('+').Byte(3).Token('/');
    for (auto _ : state) benchmark::DoNotOptimize(EvalExprDouble(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
}
BENCHMARK(BM_FloatArithmetic);

// "Hello, " + name + s(i)
void BM_TextJoin(benchmark::State& state) {
    PrepareVariables();
    ByteCode c;
    c.Token('M', {'"', 'H', 'e', 'l', 'l', 'o', ',', ' ', '"'}).Var('H', 1002).Token('+');
    c.Var('H', 1001).Token('s').Token('+');
    char out[kScriptTextCapacity];
    for (auto _ : state) {
        benchmark::DoNotOptimize(EvalExprString(out, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextJoin);

}  // namespace
