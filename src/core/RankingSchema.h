#pragma once
// The columns of the ranking database that the item store writes. The creation script and the
// upgrades declare them from here, and the store cuts each text to its column's length here, so
// the two cannot drift apart.
//
// Files in use were made by the scripts as they ran (a test holds their texts byte for byte): a
// new length takes a new upgrade step, and the scripts that ran before keep the lengths they wrote.
#include <string_view>

namespace RankingSchema {

struct Column
{
    const char* Name;
    // Characters of a VARCHAR column, counted in UTF-16 code units by the database layer (a
    // character beyond the BMP takes two); 0 for an INTEGER column.
    int Length = 0;
    bool NotNull = false;
    // The length the creation script gave the column, where an upgrade has changed it since.
    int CreatedLength = 0;
};

inline constexpr Column GenreName{"GENRE", 200};
inline constexpr Column GenreWebUrl{"WEBURL", 2000, true};

// ITEM's columns in their order; the temporary table TMP_ITEM has the same.
inline constexpr Column ItemColumns[] = {
    {"ID", 0, true},
    {"GENRE_ID", 0, true},
    {"GUID", 100, true},
    {"TITLE", 1000},
    {"ITEMNAME", 1000},
    {"LINK", 1000},
    {"RANK"},
    {"PRICE"},
    {"IMAGE64URL", 1000},
    {"IMAGE128URL", 1000},
    {"SHOPNAME", 1000},
    {"SHOPURL", 256},
    {"REVIEWURL", 1000},
    {"DESCRIPTION", 4096, false, 1000},
    {"REVIEWNUM"},
    {"REVIEWAVE"},
    {"MOBILEURL", 1000},
};

// A name that is not one of ITEM's text columns does not compile.
consteval const Column& ItemTextColumn(std::string_view name)
{
    for (const Column& column : ItemColumns) {
        if (name == column.Name && column.Length != 0)
            return column;
    }
    throw "ITEM has no such text column";
}

} // namespace RankingSchema
