/*
 * Renders a parsed configuration as one XHTML page, built up in a single byte array. configToXhtml
 * walks the sections in order and gives each a heading, one captioned table per configuration
 * table, and a register table after them. appendCells writes every table row. All configuration
 * text and the source name pass through escaped, which HTML-escapes them and encodes them as
 * UTF-8.
 */
#include "ReportConverter.h"

namespace {

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Writes one <tr> with each cell wrapped in the given tag; an empty list still yields an empty
// row.
void appendCells(QByteArray &html, const QStringList &cells, const char *tag)
{
    html += "<tr>";
    for (const QString &cell : cells)
        html += "<" + QByteArray(tag) + ">" + escaped(cell) + "</" + QByteArray(tag) + ">";
    html += "</tr>\n";
}

} // namespace

QByteArray configToXhtml(const ConfigDat &config, const QString &sourceName)
{
    QByteArray html;
    html += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE html>\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>";
    html += escaped(sourceName);
    html += "</title>\n<style>table.tbl{border-collapse:collapse;margin:0 0 1em 0}"
            "table.tbl td,table.tbl th{border:1px solid #999;padding:2px 6px;font-family:monospace}"
            "caption{text-align:left;font-weight:bold}</style>\n</head>\n<body>\n<h1>";
    html += escaped(sourceName);
    html += "</h1>\n";
    for (const ConfigSection &section : config.sections) {
        html += "<div class=\"section\">\n<h2>" + escaped(section.title) + "</h2>\n";
        for (const ConfigTable &table : section.tables) {
            html += "<table class=\"tbl\">\n<caption>";
            // Caption reads e.g. "gamma (int) 2 x 3, flags …" for name gamma, type int, 2 rows, 3
            // columns.
            html += escaped(QStringLiteral("%1 (%2) %3 x %4, flags %5 %6")
                                .arg(table.name, table.type)
                                .arg(table.rows)
                                .arg(table.columns)
                                .arg(table.headerFlag)
                                .arg(table.labelFlag));
            html += "</caption>\n";
            // Rows come from the stored cells, not table.rows; only row 0 becomes th, and only
            // when headerFlag is set.
            for (int r = 0; r < table.cells.size(); ++r)
                appendCells(html, table.cells.at(r), r == 0 && table.headerFlag ? "th" : "td");
            html += "</table>\n";
        }
        // A section with no registers gets no register table at all.
        if (!section.registers.isEmpty()) {
            html += "<table class=\"registers\">\n<caption>registers</caption>\n";
            appendCells(html, {QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("value")}, "th");
            for (const ConfigRegister &reg : section.registers)
                appendCells(html, {reg.name, reg.type, reg.value}, "td");
            html += "</table>\n";
        }
        html += "</div>\n";
    }
    html += "</body>\n</html>\n";
    return html;
}
