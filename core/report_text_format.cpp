/*
 * Builds a report text by walking a Shift-JIS printf-style format, copying literal characters and
 * rebuilding each placeholder for its matching typed argument. Flags, width and precision are
 * kept, while length modifiers are dropped and replaced by the one the argument's kind needs. A
 * missing argument, or one whose kind does not fit its placeholder, makes the whole call fail and
 * leaves the output empty. The result is collected in a string and copied out only at the end.
 */
#include "core/report_text_format.h"

#include <cstdio>
#include <cstring>

#include "core/engine_state.h"
#include "core/shift_jis.h"

bool FormatReportText(char* out, size_t capacity, const char* format,
                      std::initializer_list<ReportArg> args) {
    if (capacity == 0) return false;
    out[0] = 0;
    std::string text;
    const ReportArg* next = args.begin();
    const auto* p = reinterpret_cast<const unsigned char*>(format);
    while (*p) {
        // A two-byte character is copied whole, so a trail byte that equals '%' is never taken for
        // a placeholder.
        if (IsLeadByte(*p) && p[1]) {
            text.append(reinterpret_cast<const char*>(p), 2);
            p += 2;
            continue;
        }
        if (*p != '%') {
            text.push_back(static_cast<char>(*p++));
            continue;
        }
        if (p[1] == '%') {
            text.push_back('%');
            p += 2;
            continue;
        }
        // Rebuild the placeholder without length modifiers and with a kind we choose.
        std::string spec = "%";
        ++p;
        while (*p && std::strchr("-+ #0", *p)) spec.push_back(static_cast<char>(*p++));
        while (*p >= '0' && *p <= '9') spec.push_back(static_cast<char>(*p++));
        if (*p == '.') {
            spec.push_back(static_cast<char>(*p++));
            while (*p >= '0' && *p <= '9') spec.push_back(static_cast<char>(*p++));
        }
        while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't') ++p;
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') p += 3;
        char conv = static_cast<char>(*p);
        if (conv == 0 || next == args.end()) return false;
        char piece[512];
        switch (conv) {
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
                if (next->kind != ReportArg::kInt) return false;
                // Integers travel as int64_t, so each integer placeholder gets "ll" and is passed
                // as long long; %c is passed as int.
                spec += (conv == 'c') ? "c" : std::string("ll") + conv;
                if (conv == 'c')
                    std::snprintf(piece, sizeof piece, spec.c_str(), static_cast<int>(next->i));
                else
                    std::snprintf(piece, sizeof piece, spec.c_str(), static_cast<long long>(next->i));
                break;
            case 'f': case 'F': case 'g': case 'G': case 'e': case 'E':
                if (next->kind != ReportArg::kDouble) return false;
                spec.push_back(conv);
                std::snprintf(piece, sizeof piece, spec.c_str(), next->d);
                break;
            case 's':
                if (next->kind != ReportArg::kText) return false;
                spec.push_back('s');
                // Texts may be long (paths): format them directly into the result.
                {
                    // The first call only measures the length, so a long path is never cut by the
                    // fixed piece buffer.
                    int n = std::snprintf(nullptr, 0, spec.c_str(), next->s);
                    if (n < 0) return false;
                    std::string s(static_cast<size_t>(n) + 1, '\0');
                    std::snprintf(s.data(), s.size(), spec.c_str(), next->s);
                    s.resize(static_cast<size_t>(n));
                    text += s;
                }
                ++next;
                ++p;
                continue;
            default:
                return false;
        }
        text += piece;
        ++next;
        ++p;
    }
    // Cut at a character boundary.
    size_t limit = capacity - 1, n = 0;
    while (n < text.size()) {
        size_t step = IsLeadByte(static_cast<uint8_t>(text[n])) ? 2 : 1;
        if (n + step > limit || n + step > text.size()) break;
        n += step;
    }
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return true;
}
