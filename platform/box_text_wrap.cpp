/*
 * Fits message-box text to the screen: WrapBoxText breaks each line of UTF-8 text so that none is
 * wider than a column limit, counting code points in the listed ranges as two columns and all
 * others as one. A line breaks after its last space or '/' when that keeps at least half of the
 * line, otherwise at the limit, and spaces at each break are dropped. KeepBoxLines then caps the
 * line count with an ellipsis line. BoxColumnsForScreen and BoxLinesForScreen turn screen pixels
 * into the limits both need.
 */
#include "platform/box_text_wrap.h"

#include <algorithm>
#include <cstdint>

namespace {

// Bytes of the UTF-8 character starting with `lead` (a stray byte counts as one).
size_t CharBytes(uint8_t lead) {
    // Example: 0xE2 gives 3 and 0x41 gives 1; continuation bytes (0x80..0xBF) count as one each.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

uint32_t CodePoint(std::string_view text, size_t at, size_t length) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(text[at + i])); };
    switch (length) {
        // A lead byte cut short by the end of the line is decoded with the shorter length that
        // WrapLine passes in.
        case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        case 4: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        default: return byte(0);
    }
}

int Columns(uint32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// Appends one line of the text (no line end inside), broken as needed.
void WrapLine(std::string_view line, int maxColumns, std::string* out) {
    while (!line.empty()) {
        int columns = 0;
        size_t at = 0;
        size_t lastBreak = 0;  // bytes up to and including the last space or '/'
        while (at < line.size()) {
            // The length is clipped to the bytes left, so a sequence cut off at the end never
            // reads past the line.
            const size_t length = std::min(CharBytes(static_cast<uint8_t>(line[at])), line.size() - at);
            const int width = Columns(CodePoint(line, at, length));
            // `at > 0` takes at least one character even when it is wider than the limit, so each
            // pass makes progress.
            if (columns + width > maxColumns && at > 0) break;
            columns += width;
            at += length;
            if (line[at - 1] == ' ' || line[at - 1] == '/') lastBreak = at;
        }
        if (at == line.size()) {
            out->append(line);
            return;
        }
        // Example: with 40 bytes fitting, a space ending at 25 cuts there, but one ending at 15
        // cuts hard at 40; a line with no break has lastBreak 0 and also cuts at 40.
        const size_t cut = lastBreak * 2 >= at ? lastBreak : at;
        std::string_view head = line.substr(0, cut);
        while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
        out->append(head);
        out->push_back('\n');
        line.remove_prefix(cut);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
}

}  // namespace

std::string WrapBoxText(std::string_view utf8, int maxColumns) {
    // Limits below 8 are raised to 8.
    maxColumns = std::max(maxColumns, 8);
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 16);
    for (;;) {
        const size_t end = utf8.find('\n');
        // With no newline left, end is npos and substr takes the rest of the text.
        WrapLine(utf8.substr(0, end), maxColumns, &out);
        if (end == std::string_view::npos) return out;
        out.push_back('\n');
        utf8.remove_prefix(end + 1);
    }
}

int BoxColumnsForScreen(int screenWidth) {
    // The boxes' font is about 8 pixels a column; the frame and margins take some.
    constexpr int kPixelsPerColumn = 8;
    constexpr int kMarginColumns = 8;
    // An unknown width gives 100 columns; otherwise, for example, 1280 pixels give 160 - 8 = 152
    // columns, and never fewer than 20.
    if (screenWidth <= 0) return 100;
    return std::max(screenWidth / kPixelsPerColumn - kMarginColumns, 20);
}

std::string KeepBoxLines(std::string_view utf8, int maxLines) {
    maxLines = std::max(maxLines, 2);
    size_t end = 0;
    // Stops just after the (maxLines - 1)th newline, or returns the text whole if it has fewer
    // lines.
    for (int line = 1; line < maxLines; ++line) {
        end = utf8.find('\n', end);
        if (end == std::string_view::npos) return std::string(utf8);
        ++end;
    }
    // Example: with maxLines 3, text with exactly 3 lines is kept, while a longer text keeps its
    // first 2 lines and the ellipsis becomes the third.
    if (utf8.find('\n', end) == std::string_view::npos) return std::string(utf8);
    return std::string(utf8.substr(0, end)) + "\xE2\x80\xA6";  // "…"
}

int BoxLinesForScreen(int screenHeight) {
    // A line of the boxes' font takes 15 pixels; the buttons, the margins and
    // a desktop's frame about 130.
    constexpr int kPixelsPerLine = 15;
    constexpr int kChromePixels = 130;
    // An unknown height gives 40 lines; otherwise, for example, 720 pixels give (720 - 130) / 15 =
    // 39, and never fewer than 4.
    if (screenHeight <= 0) return 40;
    return std::max((screenHeight - kChromePixels) / kPixelsPerLine, 4);
}
