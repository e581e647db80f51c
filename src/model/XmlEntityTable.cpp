#include "model/XmlEntityTable.h"

#include <cstring>

const CXmlEntity g_xmlEntityDefs[5] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};

CXmlEntityTable g_xmlEntities(g_xmlEntityDefs, 5);

CXmlEntityTable::CXmlEntityTable(const CXmlEntity *rows, int count)
{
    if (rows != nullptr && count > 0)
        m_rows.assign(rows, rows + count);
}

const CXmlEntity *CXmlEntityTable::FindChar(char ch) const
{
    for (const CXmlEntity &row : m_rows)
        if (row.ch == ch)
            return &row;
    return nullptr;
}

int CXmlEntityTable::CountEscapable(const char *text) const
{
    if (text == nullptr)
        return 0;
    int n = 0;
    for (; *text != '\0'; ++text)
        if (FindChar(*text) != nullptr)
            ++n;
    return n;
}

int CXmlEntityTable::EncodeEntities(const char *source, char *destination, int limit) const
{
    int written = 0;
    if (source != nullptr) {
        for (; *source != '\0' && written < limit; ++source) {
            if (const CXmlEntity *row = FindChar(*source)) {
                const int len = static_cast<int>(std::strlen(row->szRef));
                if (written + len > limit)
                    break; // a reference is never cut in half, nor written past the buffer
                std::memcpy(destination + written, row->szRef, static_cast<std::size_t>(len));
                written += len;
            } else {
                destination[written++] = *source;
            }
        }
    }
    destination[written] = '\0';
    return written;
}

std::string &CXmlEntityTable::EncodeToString(std::string &out, const char *source) const
{
    out.clear();
    if (source == nullptr)
        return out;
    const int n = CountEscapable(source);
    if (n == 0) {
        out = source;
        return out;
    }
    const int limit = static_cast<int>(std::strlen(source)) + 10 * n;
    std::string buffer(static_cast<std::size_t>(limit) + 1, '\0');
    const int written = EncodeEntities(source, buffer.data(), limit);
    buffer.resize(static_cast<std::size_t>(written));
    out = std::move(buffer);
    return out;
}

int CXmlEntityTable::DecodeEntities(const char *source, char *destination, int limit) const
{
    int written = 0;
    if (source != nullptr) {
        while (*source != '\0' && written < limit) {
            const CXmlEntity *match = nullptr;
            for (const CXmlEntity &row : m_rows) {
                const std::size_t len = std::strlen(row.szRef);
                if (len > 0 && std::strncmp(source, row.szRef, len) == 0) {
                    match = &row;
                    break;
                }
            }
            if (match != nullptr) {
                destination[written++] = match->ch;
                source += std::strlen(match->szRef);
            } else {
                destination[written++] = *source++;
            }
        }
    }
    destination[written] = '\0';
    return written;
}

std::string &CXmlEntityTable::DecodeToString(std::string &out, const char *source) const
{
    out.clear();
    if (source == nullptr)
        return out;
    const int limit = static_cast<int>(std::strlen(source));
    std::string buffer(static_cast<std::size_t>(limit) + 1, '\0');
    const int written = DecodeEntities(source, buffer.data(), limit);
    buffer.resize(static_cast<std::size_t>(written));
    out = std::move(buffer);
    return out;
}
