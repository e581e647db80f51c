#pragma once
// The predefined XML entities and their encoding and decoding. The five characters are ASCII, so
// byte-wise encoding and decoding never splits a multibyte (UTF-8) character.
//
// With character references on, a value also survives the reader's own rules: the reader trims
// white space at both ends of a value, a backslash protects the byte after it from ending the
// value, and the description file turns every line feed into a line break. So the encoder also
// writes control characters (1 to 31), the spaces at either end of a value and a backslash that
// ends the value as "&#N;", and the decoder reads "&#N;" and "&#xH;" of ASCII characters (1 to
// 127) back in the same pass as the entities. Values that need none of this are written as the
// five entities alone would write them, and older files never hold "&#" (their writer always
// wrote "&" as "&amp;"), so they read as before.

#include <string>
#include <vector>

struct CXmlEntity {
    char ch;         // the character
    char szRef[11];  // its reference text, NUL-terminated
    int nRefLen;     // length of the reference text
};

class CXmlEntityTable {
public:
    // Copies `count` rows in order; a count below 1 gives an empty table.
    CXmlEntityTable(const CXmlEntity *rows, int count);

    // How many characters of `text` have a row (NULL: 0).
    int CountEscapable(const char *text) const;

    // Writes `source` with every character that has a row replaced by its reference, then a NUL;
    // stops before a character whose output would take the count of characters written beyond
    // `limit`, so `destination` needs limit + 1 bytes. Returns the characters written.
    int EncodeEntities(const char *source, char *destination, int limit, bool charRefs = false) const;
    std::string &EncodeToString(std::string &out, const char *source, bool charRefs = false) const;

    // Writes `source` with every complete reference replaced by its character (one pass, first
    // matching row), then a NUL; at most `limit` characters. Returns the characters written.
    int DecodeEntities(const char *source, char *destination, int limit, bool charRefs = false) const;
    std::string &DecodeToString(std::string &out, const char *source, bool charRefs = false) const;

    const std::vector<CXmlEntity> &Rows() const { return m_rows; }

private:
    const CXmlEntity *FindChar(char ch) const;

    std::vector<CXmlEntity> m_rows;
};

// &amp; &quot; &apos; &lt; &gt; in this order.
extern const CXmlEntity g_xmlEntityDefs[5];
// The table both option records point to.
extern CXmlEntityTable g_xmlEntities;
