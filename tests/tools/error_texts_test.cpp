// The error texts our tools write into every game: each code the engine can
// raise has a text, and its placeholders take exactly the arguments the engine
// passes with that code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/error_code_meanings.h"
#include "core/error_report.h"
#include "core/error_texts.h"
#include "tools/lib/compiled_files.h"

namespace {

// Every code the engine raises and the kinds of the arguments it passes with it:
// s text, d integer.
const std::map<int, std::string> kRaisedCodes = {
    {100000, ""},   {100010, ""},       {100030, "ss"},  {100070, "s"},    {100080, "s"},   {100090, "s"},
    {100091, "s"},  {100092, "s"},      {100200, ""},    {100210, ""},     {100215, ""},    {100220, "s"},
    {100230, "s"},  {100240, ""},       {100242, "s"},   {100243, ""},     {100244, ""},    {100245, "s"},
    {100260, "s"},
    {100310, "sddsdd"},
    {101000, "ssddd"}, {101010, "ssdd"}, {101020, "ssd"}, {101030, "ssd"}, {101100, "d"},   {101110, ""},
    {101140, ""},   {101150, ""},       {101210, "ssdd"}, {101220, "ssd"}, {101230, "s"},   {101240, "ssdd"},
    {101250, "ss"}, {101280, ""},       {101281, "ss"},  {101282, "ss"},   {101283, "ss"},  {101284, "ss"},
    {101291, "ss"}, {101296, "ss"},     {101297, "ss"},  {101298, "ss"},   {101299, "ddddddd"}, {101310, "ssd"}, {101320, "s"}, {101330, "ssd"},       {101292, "s"},   {101293, "ss"},   {101295, ""},    {101300, "sss"},
    {101400, "ss"}, {101420, "s"},      {101450, "ss"},  {101510, ""},     {101520, ""},    {101600, "ssd"},
    {102000, ""},   {102030, ""},       {102040, ""},    {102100, "sss"},  {102110, "ss"},  {102120, "ss"},
    {102130, "ss"}, {102140, "ssds"},   {102150, "ss"},  {102160, "ss"},   {102170, "ssd"},
    {104010, "s"},  {104030, "s"},      {104060, "s"},   {104100, "ss"},   {104110, ""},    {104111, ""},
    {104120, "s"},  {104130, "d"},      {104140, "d"},   {104150, "s"},    {105000, ""},   {105210, ""},    {106010, "s"},
    {107010, ""},   {107300, "ss"},     {107410, "s"},   {108010, ""},       {108030, ""},    {108040, ""},     {108050, ""},    {108070, ""},
    {108080, ""},   {108090, ""},       {108100, ""},    {108110, ""},     {108120, ""},    {108180, "s"},
    {108200, ""},   {108210, ""},       {108220, ""},    {110200, ""},     {120010, ""},    {120020, ""},
    {120110, ""},   {120120, ""},       {160010, ""},    {160020, ""},     {160030, ""},
    {900000, ""},   {900010, ""},       {900020, ""},    {900030, ""},     {900040, "s"},   {900050, ""},
    {900060, "d"},  {900070, "d"},      {900080, ""},    {901000, ""},     {901020, ""},    {901030, "d"},
    {901040, "s"},  {901050, "s"},      {901060, "d"},
};

// The text a game built with our tools shows for `code`: a built-in text of the
// engine, else the one the tools write.
std::string ShownText(int code, const std::map<uint32_t, std::string>& written) {
    ResetErrorTexts();
    const std::string builtIn = FindErrorText(code);
    if (builtIn != GenericErrorText()) return builtIn;
    const auto it = written.find(static_cast<uint32_t>(code));
    return it == written.end() ? std::string() : it->second;
}

int CountPlaceholders(const std::string& text) {
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            ++i;  // the second byte of a Shift-JIS character
        } else if (c == '%') {
            if (i + 1 < text.size() && text[i + 1] == '%') ++i;
            else ++count;
        }
    }
    return count;
}

bool FormatsWith(const std::string& text, const std::string& kinds) {
    char out[kReportBufferSize];
    const char* s = "a name";
    const int64_t d = 12;
    switch (kinds.size()) {
    case 0: return FormatReportText(out, sizeof out, text.c_str(), {});
    default: break;
    }
    std::vector<ReportArg> args;
    for (char k : kinds) args.push_back(k == 's' ? ReportArg(s) : ReportArg(d));
    // initializer_list cannot be built from a vector: up to seven arguments.
    switch (args.size()) {
    case 1: return FormatReportText(out, sizeof out, text.c_str(), {args[0]});
    case 2: return FormatReportText(out, sizeof out, text.c_str(), {args[0], args[1]});
    case 3: return FormatReportText(out, sizeof out, text.c_str(), {args[0], args[1], args[2]});
    case 4: return FormatReportText(out, sizeof out, text.c_str(), {args[0], args[1], args[2], args[3]});
    case 5: return FormatReportText(out, sizeof out, text.c_str(), {args[0], args[1], args[2], args[3], args[4]});
    case 6:
        return FormatReportText(out, sizeof out, text.c_str(), {args[0], args[1], args[2], args[3], args[4], args[5]});
    case 7:
        return FormatReportText(out, sizeof out, text.c_str(),
                                {args[0], args[1], args[2], args[3], args[4], args[5], args[6]});
    default: return false;
    }
}

TEST(ErrorTexts, EveryRaisedCodeHasATextTakingItsArguments) {
    std::map<uint32_t, std::string> written;
    for (const ErrorTextEntry& entry : DefaultErrorTexts()) written[entry.code] = entry.text;
    for (const auto& [code, kinds] : kRaisedCodes) {
        SCOPED_TRACE(code);
        const std::string text = ShownText(code, written);
        ASSERT_FALSE(text.empty()) << "no text";
        EXPECT_EQ(CountPlaceholders(text), static_cast<int>(kinds.size())) << text;
        EXPECT_TRUE(FormatsWith(text, kinds)) << text;
    }
    ResetErrorTexts();
    // Damaged pictures of each kind say so, and the size error names the file.
    EXPECT_EQ(written[100200].find("too large"), std::string::npos);
    EXPECT_NE(written[100210], written[100215]);
    EXPECT_NE(written[100091].find("%s"), std::string::npos);
    // The movie player's two failures say that the movie could not be played.
    EXPECT_NE(written[101510].find("movie"), std::string::npos) << written[101510];
    EXPECT_NE(written[101520].find("movie"), std::string::npos) << written[101520];
}

// Every code that a report in the engine's sources names (as a number or as a
// named constant) is in the table above, so the table cannot fall behind.
TEST(ErrorTexts, TheTableCoversEveryCodeTheSourcesRaise) {
    namespace fs = std::filesystem;
    std::map<std::string, int> constants;
    std::vector<std::string> sources;
    for (const char* area : {"core", "engine", "graphics", "media", "platform", "script"}) {
        const fs::path folder = fs::path(QORVEL_SOURCE_DIR) / area;
        if (!fs::exists(folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            sources.push_back(text.str());
        }
    }
    ASSERT_GT(sources.size(), 50u);
    const std::regex constant(R"(\b(k\w+)\s*=\s*([0-9]{6})\s*;)");
    for (const std::string& source : sources)
        for (std::sregex_iterator it(source.begin(), source.end(), constant), end; it != end; ++it)
            constants[(*it)[1]] = std::stoi((*it)[2]);
    const std::regex raised(R"((?:Report\w*Error\w*|Fail)\(\s*([0-9]{6}|k\w+)\s*[,)]|return (kError\w+);)");
    std::set<int> codes;
    for (const std::string& source : sources)
        for (std::sregex_iterator it(source.begin(), source.end(), raised), end; it != end; ++it) {
            const std::string name = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            if (std::isdigit(static_cast<unsigned char>(name[0]))) codes.insert(std::stoi(name));
            else if (constants.count(name)) codes.insert(constants[name]);
        }
    // A named code used anywhere outside the list of codes is raised somewhere,
    // however the report is written (a code chosen by a condition, say).
    const std::regex used(R"(\b(kError\w+)\b)");
    for (const std::string& source : sources) {
        // (The list itself and the meanings of every code name them all.)
        if (source.find("inline constexpr int kErrorLicenseNotices") != std::string::npos ||
            source.find("kErrorCodeMeanings[]") != std::string::npos)
            continue;
        for (std::sregex_iterator it(source.begin(), source.end(), used), end; it != end; ++it)
            if (constants.count((*it)[1])) codes.insert(constants[(*it)[1]]);
    }
    ASSERT_GT(codes.size(), 60u);
    for (int code : codes) EXPECT_TRUE(kRaisedCodes.count(code)) << code << " is raised but not in the table";
}

// The tools' texts come from the engine's list of codes: every code there has
// its meaning (or a built-in text of the engine), once.
TEST(ErrorTexts, EveryCodeOfTheEngineHasOneMeaning) {
    namespace fs = std::filesystem;
    std::ifstream in(fs::path(QORVEL_SOURCE_DIR) / "core" / "error_codes.h");
    std::stringstream header;
    header << in.rdbuf();
    const std::string text = header.str();
    std::map<int, int> meanings;
    for (const ErrorCodeMeaning& meaning : kErrorCodeMeanings) ++meanings[meaning.code];
    const std::regex constant(R"(inline constexpr int (kError\w+) = ([0-9]{6});)");
    int count = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it, ++count) {
        const int code = std::stoi((*it)[2]);
        ResetErrorTexts();
        const bool builtIn = FindErrorText(code) != std::string(GenericErrorText());
        EXPECT_EQ(meanings[code] + (builtIn ? 1 : 0), 1) << (*it)[1] << " " << code;
    }
    ResetErrorTexts();
    EXPECT_GT(count, 100);
    EXPECT_EQ(DefaultErrorTexts().size(), std::size(kErrorCodeMeanings));
}

}  // namespace
