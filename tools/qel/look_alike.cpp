// Look-alike characters: each one's UTF-8 bytes, its name and the ASCII it stands for.
#include "qel/look_alike.h"

#include "qel/byte_scan.h"
#include "settings/number.h"

#include <string>

namespace qel::tool {

namespace {

enum class Meant { Minus, Blank, Nothing };

struct Character {
    std::string_view bytes;
    std::string_view name;
    Meant meant;
};

// No sequence here is the start of another, so the first match is the only one and the order is
// free. A new entry must keep to that and start with a byte of 0x80 or more, or the search skips
// it.
constexpr Character LOOK_ALIKES[] = {
    { "\xEF\xBB\xBF", "U+FEFF BYTE ORDER MARK", Meant::Nothing },
    { "\xC2\xA0", "U+00A0 NO-BREAK SPACE", Meant::Blank },
    { "\xE2\x80\x87", "U+2007 FIGURE SPACE", Meant::Blank },
    { "\xE2\x80\xAF", "U+202F NARROW NO-BREAK SPACE", Meant::Blank },
    { "\xE2\x88\x92", "U+2212 MINUS SIGN", Meant::Minus },
    { "\xE2\x80\x90", "U+2010 HYPHEN", Meant::Minus },
    { "\xE2\x80\x91", "U+2011 NON-BREAKING HYPHEN", Meant::Minus },
    { "\xE2\x80\x92", "U+2012 FIGURE DASH", Meant::Minus },
    { "\xE2\x80\x93", "U+2013 EN DASH", Meant::Minus },
    { "\xE2\x80\x94", "U+2014 EM DASH", Meant::Minus },
    { "\xEF\xBC\x8D", "U+FF0D FULLWIDTH HYPHEN-MINUS", Meant::Minus },
};

// at must lie within the token, as substr throws beyond its end. Near the end substr gives a
// shorter piece, which matches nothing.
const Character* look_alike_at(std::string_view token, std::size_t at)
{
    for (const Character& character : LOOK_ALIKES) {
        if (token.substr(at, character.bytes.size()) == character.bytes)
            return &character;
    }
    return nullptr;
}

std::string_view ascii_of(Meant meant)
{
    switch (meant) {
    case Meant::Minus:
        return "'-'";
    case Meant::Blank:
        return "a blank";
    case Meant::Nothing:
        return "nothing";
    }
    return "";
}

} // namespace

// Builds a copy of the token with the ASCII put in and lets the compiler's own conversion judge
// it. For U+2212 followed by "12", at 0 is recorded, the scan moves on 3 bytes, and the copy
// becomes "-12".
std::optional<LookAlike> find_look_alike(std::string_view token)
{
    // Every look-alike starts with a byte above ASCII; most tokens have none.
    if (!has_high_byte(token))
        return std::nullopt;
    std::optional<LookAlike> first;
    std::string ascii;
    for (std::size_t at = 0; at < token.size();) {
        const Character* character
            = static_cast<unsigned char>(token[at]) >= 0x80 ? look_alike_at(token, at) : nullptr;
        // Bytes of other characters, high ones included, go into the copy unchanged, for the
        // conversion to judge.
        if (!character) {
            ascii += token[at++];
            continue;
        }
        // Only the first is reported, though later ones are still replaced; number stays 0 until
        // the conversion succeeds.
        if (!first)
            first = LookAlike { at, character->name, ascii_of(character->meant), 0 };
        at += character->bytes.size();
        // A blank before the copy has any text is dropped, as a byte-order mark is anywhere: a
        // no-break space then "12" gives "12", and "12", a no-break space and "34" also gives
        // "12".
        if (character->meant == Meant::Minus)
            ascii += '-';
        else if (character->meant == Meant::Blank && !ascii.empty())
            break; // the blank ends the token, as an ASCII one would
    }
    if (!first)
        return std::nullopt;
    const Conversion number = TEXT_TO_INTEGER(ascii);
    if (!number.ok)
        return std::nullopt;
    first->number = number.value;
    return first;
}

} // namespace qel::tool
