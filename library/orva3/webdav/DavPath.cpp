/*
 * Turns the path of a request or of a Destination header into a storage path, and a storage path
 * into an href. Both inward ways end in fromUrl, which strips the prefix and hands the rest to
 * decode, where escapes and bytes are checked; appendHref does the outward way, and toHref gives
 * it an empty string to fill. No state is kept between calls, and an output path may hold a
 * partial result after a false return.
 */
#include "orva3/webdav/DavPath.h"

namespace orva3::webdav::DavPath {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned int point = 0;
        // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start overlong forms,
        // and 0xF5 and up lie past U+10FFFF, so none of them may lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: for C3 A9, 3 shifted by six is C0, and 29 more
            // gives E9 (all hexadecimal).
            point = (point << 6) | (next & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 has a valid shape but gives 0,
        // which takes one byte.
        if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (length == 4 && (point < 0x10000 || point > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool decode(std::string_view encoded, std::string& decoded)
{
    decoded.clear();
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '\\') return false;
        if (c != '%') {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
            decoded += c;
            continue;
        }
        if (i + 2 >= encoded.size()) return false;
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0) return false;
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        // A separator or a control byte inside a name is never one the
        // storage could hold as a name.
        if (byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7F) return false;
        // The result is not decoded again, so "%2541" becomes "%41", not "A".
        decoded += static_cast<char>(byte);
        i += 2;
    }
    // Asked of the decoded bytes, since one character may be spread over several escapes, as in
    // "%C3%A9".
    return isUtf8(decoded);
}

bool fromUrl(std::string_view url, std::string_view prefix, std::string& path)
{
    if (url.substr(0, prefix.size()) != prefix) return false;
    std::string_view rest = url.substr(prefix.size());
    // The prefix must end where a name ends: "/davx" leaves "x" after "/dav" and is refused. So
    // prefix is given without a final "/".
    if (!rest.empty() && rest.front() != '/') return false;
    if (!decode(rest, path)) return false;
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    // "/a/" and "/a" name one entry; the root stays "/".
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return true;
}

void appendHref(std::string& out, std::string_view prefix, std::string_view path, bool folder)
{
    static const char* const HEX = "0123456789ABCDEF";
    const std::size_t start = out.size();
    out += prefix;
    // Runs of bytes that stand for themselves go in one append.
    std::size_t plain = 0;
    // For "/a b" the run "/a" goes out at the blank, then "%20", and the tail "b" after the loop.
    for (std::size_t at = 0; at < path.size(); ++at) {
        const auto byte = static_cast<unsigned char>(path[at]);
        if (isUnreserved(byte) || byte == '/') continue;
        out.append(path.data() + plain, at - plain);
        const char escape[3] = {'%', HEX[byte >> 4], HEX[byte & 0x0F]};
        out.append(escape, 3);
        plain = at + 1;
    }
    out.append(path.data() + plain, path.size() - plain);
    // The size is compared first so that, when nothing was added, a "/" already at the end of out
    // is not taken for this href's. The root's "/dav/" gets no second one.
    if (out.size() == start || out.back() != '/') {
        if (folder || path.empty()) out += '/';
    }
}

std::string toHref(std::string_view prefix, const std::string& path, bool folder)
{
    std::string href;
    appendHref(href, prefix, path, folder);
    return href;
}

bool fromDestination(std::string_view destination, std::string_view host, std::string_view prefix,
                     std::string& path)
{
    std::string_view rest = destination;
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string_view::npos) {
        const std::string_view name = rest.substr(0, scheme);
        if (!equalsIgnoringCase(name, "https") && !equalsIgnoringCase(name, "http")) return false;
        rest.remove_prefix(scheme + 3);
        const std::size_t slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        // A port is part of the comparison: "h:8443" is not "h".
        if (!equalsIgnoringCase(authority, host)) return false;
        if (slash == std::string_view::npos) return false;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return false;
    // A query or fragment names no other resource.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // The cut came before decoding, so an escaped "%3F" stays a question mark in a name.
    return fromUrl(rest, prefix, path);
}

std::string parentOf(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // "/a/b/" is trimmed to "/a/b" and gives "/a"; a top-level name and the root itself both give
    // "/".
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return trimmed.substr(0, slash);
}

std::string lastName(const std::string& path)
{
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    // The root was trimmed to nothing, so its name is empty; parentOf stops at one character
    // instead.
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace orva3::webdav::DavPath
