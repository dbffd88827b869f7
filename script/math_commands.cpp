// The maths command and the depth projection command: values computed for the
// scripts, written into variable elements.
#include <cmath>
#include <cstring>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/random_numbers.h"
#include "core/resource_files.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

constexpr uint32_t kMathCommand = 46;
constexpr uint32_t kProjectionCommand = 47;

// The projection reads its inputs from and writes its results into the elements
// of an integer array and a float array.
enum ProjectionArgument : uint32_t { kProjectionIntegers = 0, kProjectionFloats = 1 };

// Argument ids of the maths command: the output element, the operands x and y
// (byte code, evaluated by the chosen function), the text of the checksum, then
// one selector argument per function.
enum MathArgument : uint32_t { kMathOutput = 0, kMathOperandX = 1, kMathOperandY = 2, kMathText = 3 };

// The functions of the maths command, by the id of their selector argument.
enum MathSelector : uint32_t {
    kSine = 4, kArcSine = 5, kHyperbolicSine = 6, kCosine = 7, kArcCosine = 8, kHyperbolicCosine = 9,
    kTangent = 10, kArcTangent = 11, kArcTangent2 = 12, kHyperbolicTangent = 13, kSquareRoot = 14,
    kAbsolute = 15, kExponential = 16, kLogarithm = 17, kLogarithm10 = 18, kPower = 19, kRandom = 20,
    kCrc32 = 21,
};
// The first selector present in this order picks the function.
constexpr uint32_t kSelectorOrder[] = {
    kSine, kCosine, kTangent, kArcSine, kArcCosine, kHyperbolicSine, kHyperbolicCosine, kHyperbolicTangent,
    kArcTangent, kArcTangent2, kSquareRoot, kAbsolute, kExponential, kLogarithm, kLogarithm10, kPower,
    kRandom, kCrc32,
};

// How an operand's byte code is evaluated.
enum class Arithmetic {
    kFloat,         // float arithmetic whatever the expression type
    kByType,        // the double-result entry for the expression type
    kIntegerByType, // the integer-result entry for the expression type
};

// One operand (kMathOperandX or kMathOperandY). An absent operand is 0. False when the
// evaluation failed (already reported).
bool EvaluateOperand(uint32_t id, Arithmetic arithmetic, double* real, int64_t* integer) {
    *real = 0.0;
    *integer = 0;
    const ArgumentSlot* a = FindArgument(id);
    if (!a || !a->code) return true;
    const uint8_t type = static_cast<uint8_t>(a->expressionType);
    switch (arithmetic) {
    case Arithmetic::kFloat: *real = gEvaluatorTables.realFloat[type](a->code, a->codeLength); break;
    case Arithmetic::kByType: *real = gEvaluatorTables.real[type](a->code, a->codeLength); break;
    case Arithmetic::kIntegerByType: *integer = gEvaluatorTables.integer[type](a->code, a->codeLength); break;
    }
    return !gEvalLastRunFailed;
}

// The variable an output argument names; null after error 108010 when it names
// none, so nothing is computed for nowhere.
const VariableRecord* OutputVariable(const ArgumentSlot* a) {
    const VariableRecord* r = a ? FindVariableRecord(a->variableNumber) : nullptr;
    if (!r) ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
    return r;
}

double ApplyUnaryFunction(uint32_t selector, double x) {
    switch (selector) {
    case kSine: return std::sin(x);
    case kCosine: return std::cos(x);
    case kTangent: return std::tan(x);
    case kArcSine: return std::asin(x);
    case kArcCosine: return std::acos(x);
    case kHyperbolicSine: return std::sinh(x);
    case kHyperbolicCosine: return std::cosh(x);
    case kHyperbolicTangent: return std::tanh(x);
    case kArcTangent: return std::atan(x);
    case kSquareRoot: return std::sqrt(x);
    // For an integer expression the operand was computed in integers and
    // converted, so |x| is exact below 2^53.
    case kAbsolute: return std::fabs(x);
    case kExponential: return std::exp(x);
    case kLogarithm: return std::log(x);
    case kLogarithm10: return std::log10(x);
    default: return 0.0;
    }
}

}  // namespace

int8_t CmdComputeMathFunction() {
    if (!FillArgumentSlots(kMathCommand)) return kCommandFailed;
    uint32_t selector = 0;
    for (uint32_t id : kSelectorOrder)
        if (HasArgument(id)) {
            selector = id;
            break;
        }
    if (!selector) return kCommandContinue;

    const ArgumentSlot* out = FindArgument(kMathOutput);
    if (!OutputVariable(out)) return kCommandFailed;
    const uint32_t number = out->variableNumber;
    const int64_t element = out->element;
    double x = 0.0, y = 0.0;
    int64_t ix = 0, iy = 0;
    switch (selector) {
    case kCrc32: {
        const ArgumentSlot* text = FindArgument(kMathText);
        const char* bytes = text && text->text ? text->text : "";
        SetElementInt(number, element, static_cast<int64_t>(ComputeCrc32(bytes, std::strlen(bytes))));
        return kCommandContinue;
    }
    case kRandom:
        if (!EvaluateOperand(kMathOperandX, Arithmetic::kIntegerByType, &x, &ix) ||
            !EvaluateOperand(kMathOperandY, Arithmetic::kIntegerByType, &y, &iy))
            return kCommandFailed;
        SetElementInt(number, element, DrawRandomBetween(ix, iy));
        return kCommandContinue;
    case kArcTangent2:
    case kPower:
        if (!EvaluateOperand(kMathOperandX, Arithmetic::kByType, &x, &ix) ||
            !EvaluateOperand(kMathOperandY, Arithmetic::kByType, &y, &iy))
            return kCommandFailed;
        SetElementDouble(number, element, selector == kPower ? std::pow(x, y) : std::atan2(x, y));
        return kCommandContinue;
    default: {
        const Arithmetic arithmetic = selector == kSine || selector == kCosine ? Arithmetic::kFloat : Arithmetic::kByType;
        if (!EvaluateOperand(kMathOperandX, arithmetic, &x, &ix)) return kCommandFailed;
        SetElementDouble(number, element, ApplyUnaryFunction(selector, x));
        return kCommandContinue;
    }
    }
}

int8_t CmdProjectDepthPosition() {
    if (!FillArgumentSlots(kProjectionCommand)) return kCommandFailed;
    const ArgumentSlot* ints = FindArgument(kProjectionIntegers);
    const ArgumentSlot* floats = FindArgument(kProjectionFloats);
    if (!ints || !floats) return kCommandContinue;
    if (!OutputVariable(ints) || !OutputVariable(floats)) return kCommandFailed;
    const uint32_t in = ints->variableNumber;
    const uint32_t fn = floats->variableNumber;
    // Elements beyond an array read as 0.
    auto I = [in](int k) { return GetElementInt(in, k); };
    auto F = [fn](int k) { return GetElementDouble(fn, k); };

    double x, y, w, h;
    if (I(7) != 0) {
        x = F(13) - F(16) * F(18) / 100;
        y = F(14) - F(17) * F(19) / 100;
        w = F(16);
        h = F(17);
    } else {
        const double r20 = F(20) / 100;
        const double r21 = F(21) / 100;
        const double depth = F(5) + F(30) + F(27);
        // A difference of 100 depth units is a factor of 2.
        const double p1 = std::pow(2.0, (depth - F(8)) / 100);
        const double p2 = std::pow(2.0, (depth - F(15)) / 100);
        const double p3 = std::pow(2.0, (depth - F(24)) / 100);
        const double x0 =
            static_cast<double>(I(5)) / 2 + F(11) * r20 + (F(6) - F(9) - r20 * (F(3) + F(28))) * p1;
        const double y0 =
            static_cast<double>(I(6)) / 2 + F(12) * r21 + (F(7) - F(10) - r21 * (F(4) + F(29))) * p1;
        const bool separate = I(1) != I(2);
        const bool offset = I(4) != 0;
        const double q = separate && offset ? p3 : p2;
        double tx = 0, ty = 0;
        if (separate && !offset) {
            tx = F(9) * p1 + (F(13) * r20 - F(18)) * q;
            ty = F(10) * p1 + (F(14) * r21 - F(19)) * q;
        } else if (separate) {
            tx = F(9) * p1 + ((F(13) + F(22)) * r20 - F(18) - F(25)) * q;
            ty = F(10) * p1 + ((F(14) + F(23)) * r21 - F(19) - F(26)) * q;
        }
        x = x0 + tx + (100 - F(16)) * F(18) * q / 100;
        y = y0 + ty + (100 - F(17)) * F(19) * q / 100;
        w = F(16) * q;
        h = F(17) * q;
    }
    // Each store stands alone: an element beyond the array is skipped, a wrong
    // variable type is reported and the next element is still tried.
    SetElementDouble(fn, 31, x);
    SetElementDouble(fn, 32, y);
    SetElementDouble(fn, 33, w);
    SetElementDouble(fn, 34, h);
    return kCommandContinue;
}
