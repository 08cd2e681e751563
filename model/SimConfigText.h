#pragma once

// The text conventions of the simulator's configuration file: title, table and register
// lines, header cells in double quotation marks, rows of repeated values. The writers
// of the blocks build on these.

#include "TextSink.h"

#include <string>
#include <vector>

namespace simconfig {

// title "NAME", then an empty line unless told otherwise.
void title(TextSink &out, const char *name, bool emptyLine = true);
// table "name" "type" rows columns flag flag
void tableHeader(TextSink &out, const char *name, const char *type, int rows, int columns, int flag1, int flag2);
// register "name" "type", the value line, then `emptyLines` empty lines.
void registerValue(TextSink &out, const char *name, const char *type, const std::string &value, int emptyLines = 1);
void emptyLines(TextSink &out, int count);

// One line of tokens separated by single spaces; a final space when asked.
void line(TextSink &out, const std::vector<std::string> &tokens, bool finalSpace);
// The label, then `count` times the value.
void repeatedRow(TextSink &out, const std::string &label, int count, const std::string &value, bool finalSpace = true);
// Cells in double quotation marks.
void headerCells(TextSink &out, const std::vector<std::string> &cells, bool finalSpace);
// "ISO" and thirteen "0" (ISO row (13)), "ISO" and nine "0" (ISO row (9)), or the
// thirteen standard ISO values.
void isoRow13(TextSink &out, bool finalSpace);
void isoRow9(TextSink &out);
void isoRowStandard(TextSink &out);
// "label" then thirteen "iso0" cells with nothing between them, no final space.
void joinedIsoRow(TextSink &out, const char *label);

std::string quoted(const std::string &text);

} // namespace simconfig
