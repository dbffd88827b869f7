#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Bytes of the UTF-8 character (or of the cut-off start of one) at `text`;
// 1 for a byte that starts none.
size_t Utf8SequenceLength(const char* text, size_t left) {
    auto lead = static_cast<unsigned char>(text[0]);
    size_t length = (lead >= 0xF0 && lead <= 0xF4) ? 4
                    : (lead >= 0xE0 && lead <= 0xEF) ? 3
                    : (lead >= 0xC2 && lead <= 0xDF) ? 2
                                                     : 1;
    size_t taken = 1;
    while (taken < length && taken < left && (static_cast<unsigned char>(text[taken]) & 0xC0) == 0x80) ++taken;
    return taken;
}

std::string Convert(std::string_view in, const char* to, const char* from, bool fromUtf8) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    out.reserve(in.size() * 3 / 2 + 4);
    char buffer[512];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // Invalid or truncated sequence, or a character the target lacks:
            // one '?' for it, and go on.
            size_t skip = fromUtf8 ? Utf8SequenceLength(src, srcLeft) : 1;
            out.push_back('?');
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) { return Convert(sjis, "UTF-8", "CP932", false); }
std::string Utf8ToSjis(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8", true); }
