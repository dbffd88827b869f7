// The list of handlers in engine/command_handlers.h is grouped under comments
// that name the file defining each group: a reader follows them to the code,
// so each must name the file that really defines every handler below it.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"

namespace {

struct HandlerGroup {
    std::string file;                   // as the comment names it, from the source root
    std::vector<std::string> handlers;  // declared below the comment
    int line = 0;
};

std::vector<HandlerGroup> ReadHandlerGroups(const std::string& header) {
    static const std::regex kGroup(R"(^// ([a-z_]+/[a-z_]+\.cpp)\b.*)");
    static const std::regex kHandler(R"(^int8_t (\w+)\(\);.*)");
    std::vector<HandlerGroup> groups;
    std::istringstream lines(header);
    std::string text;
    std::smatch match;
    for (int line = 1; std::getline(lines, text); ++line) {
        if (std::regex_match(text, match, kGroup)) {
            groups.push_back({match[1].str(), {}, line});
        } else if (std::regex_match(text, match, kHandler)) {
            if (groups.empty()) groups.push_back({"(no group)", {}, line});
            groups.back().handlers.push_back(match[1].str());
        }
    }
    return groups;
}

// Whether `source` defines `handler`: written out, or made by a macro that
// pastes its number onto the name (`int8_t CmdName##slot()`) and is used with
// that number.
bool Defines(const std::string& source, const std::string& handler) {
    if (source.find("int8_t " + handler + "() {") != std::string::npos) return true;
    std::smatch parts;
    if (!std::regex_match(handler, parts, std::regex(R"((\w*?)(\d+))"))) return false;
    const std::regex maker("#define (\\w+)\\((\\w+)\\)[\\s\\\\]*int8_t " + parts[1].str() + "##\\2\\(\\)");
    std::smatch macro;
    if (!std::regex_search(source, macro, maker)) return false;
    return source.find("\n" + macro[1].str() + "(" + parts[2].str() + ")") != std::string::npos;
}

TEST(CommandHandlerGroups, EachGroupNamesTheFileThatDefinesItsHandlers) {
    const std::string header = ReadText(SourceDir() / "engine/command_handlers.h");
    ASSERT_FALSE(header.empty());
    const std::vector<HandlerGroup> groups = ReadHandlerGroups(header);
    ASSERT_GT(groups.size(), 20u);
    size_t handlers = 0;
    for (const HandlerGroup& group : groups) {
        const std::string source = ReadText(SourceDir() / group.file);
        EXPECT_FALSE(source.empty()) << "line " << group.line << " names " << group.file << ", which does not exist";
        for (const std::string& handler : group.handlers) {
            ++handlers;
            EXPECT_TRUE(Defines(source, handler))
                << handler << " is listed under " << group.file << " (line " << group.line
                << "), which does not define it";
        }
    }
    EXPECT_GE(handlers, 80u) << "the handler declarations were not found";
}

// The check itself tells a definition from a mention, and reads the
// number-pasting macro.
TEST(CommandHandlerGroups, DefinitionsAreToldFromMentions) {
    const std::string written = "int8_t CmdAssignVariable();  // elsewhere\nint8_t CmdWait() {\n";
    EXPECT_TRUE(Defines(written, "CmdWait"));
    EXPECT_FALSE(Defines(written, "CmdAssignVariable"));
    const std::string made =
        "#define MAKER(slot)    \\\n    int8_t CmdOnly##slot() {   \\\n    }\nMAKER(0)\nMAKER(14)\n";
    EXPECT_TRUE(Defines(made, "CmdOnly14"));
    EXPECT_FALSE(Defines(made, "CmdOnly52"));
    EXPECT_FALSE(Defines(made, "CmdOther14"));
}

}  // namespace
