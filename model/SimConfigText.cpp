/*
 * Formatting primitives for the configuration text: title lines, table and register headers, runs
 * of empty lines, and lines of space-separated tokens. quoted, headerCells and the ISO-row helpers
 * all build on line().
 */
#include "SimConfigText.h"

namespace simconfig {

void title(TextSink &out, const char *name, bool emptyLine)
{
    out.print("title \"%s\"\n", name);
    if (emptyLine)
        out.write("\n");
}

void tableHeader(TextSink &out, const char *name, const char *type, int rows, int columns, int flag1, int flag2)
{
    out.print("table \"%s\" \"%s\" %d %d %d %d\n", name, type, rows, columns, flag1, flag2);
}

void registerValue(TextSink &out, const char *name, const char *type, const std::string &value, int empty)
{
    out.print("register \"%s\" \"%s\"\n", name, type);
    out.write(value);
    out.write("\n");
    emptyLines(out, empty);
}

void emptyLines(TextSink &out, int count)
{
    for (int i = 0; i < count; ++i)
        out.write("\n");
}

// Tokens "a" and "b" give "a b\n", or "a b \n" with finalSpace; no tokens with finalSpace give "
// \n".
void line(TextSink &out, const std::vector<std::string> &tokens, bool finalSpace)
{
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i)
            text += ' ';
        text += tokens[i];
    }
    if (finalSpace)
        text += ' ';
    text += '\n';
    out.write(text);
}

// An empty label is left out. For example, ("gain", 3, "0") gives "gain 0 0 0 " with the default
// final space.
void repeatedRow(TextSink &out, const std::string &label, int count, const std::string &value, bool finalSpace)
{
    std::vector<std::string> tokens;
    if (!label.empty())
        tokens.push_back(label);
    tokens.insert(tokens.end(), std::size_t(count), value);
    line(out, tokens, finalSpace);
}

std::string quoted(const std::string &text)
{
    return '"' + text + '"';
}

void headerCells(TextSink &out, const std::vector<std::string> &cells, bool finalSpace)
{
    std::vector<std::string> tokens;
    for (const auto &cell : cells)
        tokens.push_back(quoted(cell));
    line(out, tokens, finalSpace);
}

void isoRow13(TextSink &out, bool finalSpace)
{
    // Fourteen cells: "ISO" followed by thirteen "0".
    headerCells(out, {"ISO", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, finalSpace);
}

void isoRow9(TextSink &out)
{
    headerCells(out, {"ISO", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, true);
}

void isoRowStandard(TextSink &out)
{
    headerCells(out, {"ISO", "50", "100", "200", "400", "800", "1600", "3200", "6400", "12800", "25600", "51200",
                      "102400", "204800"},
                true);
}

// The "iso0" cells are concatenated with no separator and no final space, for example "x"
// "iso0""iso0"….
void joinedIsoRow(TextSink &out, const char *label)
{
    std::string text = quoted(label) + ' ';
    for (int i = 0; i < 13; ++i)
        text += quoted("iso0");
    text += '\n';
    out.write(text);
}

} // namespace simconfig
