/*
 * Turns colour text such as "#1A2B3C" into 0x003C2B1A. HtmlColorOr checks the text's shape and
 * otherwise returns its fallback. ParseHtmlColor cuts the text after its first character into red,
 * green and blue pairs, and ParseHex reads each pair.
 */
#include "swf/HtmlColor.h"

std::uint32_t ParseHtmlColor(std::string text)
{
    const std::string rest = text.empty() ? std::string() : text.substr(1);
    auto part = [&rest](std::size_t pos) { return pos < rest.size() ? rest.substr(pos, 2) : std::string(); };
    const std::uint32_t red = ParseHex(part(0).c_str());
    const std::uint32_t green = ParseHex(part(2).c_str());
    // Blue is the last two characters. For the seven-character text HtmlColorOr lets through,
    // these are the same pair as positions 4 and 5.
    const std::uint32_t blue = ParseHex(rest.substr(rest.size() > 2 ? rest.size() - 2 : 0).c_str());
    return red | green << 8 | blue << 16;
}

std::uint32_t HtmlColorOr(const std::string &text, std::uint32_t fallback)
{
    return text.size() == 7 && text[0] == '#' ? ParseHtmlColor(text) : fallback;
}

unsigned int ParseHex(const char *text)
{
    unsigned int value = 0;
    // A null pointer or the first non-hex character ends the number, so "G1" reads as 0.
    for (const char *p = text; p && *p; ++p) {
        unsigned int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else
            break;
        value = value * 16 + digit;
    }
    return value;
}
