/*
 * Parses the simulator's configuration text into sections of tables and registers, and looks items
 * up by name. parseConfigDat first splits the bytes into lines, refusing any over-long line, then
 * walks them once. A title line opens a section. A table header then takes rows until it has its
 * declared count of non-empty lines, and a register header takes the next line as its value. Each
 * item goes into the last section opened, and its kind and index are recorded in order. Lookups
 * scan in sequence and return the first match.
 */
#include "ConfigDat.h"

#include <QDir>
#include <QFile>

namespace {

// Lines larger than this do not occur in a configuration; a file with such a line is
// refused rather than parsed.
constexpr int kMaxLineLength = 1 << 20;
// A table header may not declare more rows or columns than this.
constexpr int kMaxTableDimension = 100000;

// Matches the keyword alone on the line, or followed by exactly one space and an opening quote:
// `table "x"` matches, but `tables` and `table  "x"` (two spaces) do not.
bool startsWithKeyword(const QString &line, const char *keyword)
{
    const QString word = QLatin1String(keyword);
    return line.startsWith(word + QLatin1String(" \"")) || line == word;
}

// The lines that open a new item; a table row or a register value may not be one of these.
bool isItemStart(const QString &line)
{
    return startsWithKeyword(line, "title") || startsWithKeyword(line, "table") || startsWithKeyword(line, "register");
}

} // namespace

// Returns the first of several tables with the same name, or null when there is none.
const ConfigTable *ConfigSection::table(const QString &name) const
{
    for (const auto &t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

const ConfigRegister *ConfigSection::reg(const QString &name) const
{
    for (const auto &r : registers)
        if (r.name == name)
            return &r;
    return nullptr;
}

const ConfigSection *ConfigDat::section(const QString &title) const
{
    for (const auto &s : sections)
        if (s.title == title)
            return &s;
    return nullptr;
}

const ConfigTable *ConfigDat::table(const QString &title, const QString &name) const
{
    const ConfigSection *s = section(title);
    return s ? s->table(name) : nullptr;
}

// Spaces and tabs separate cells. A double quote starts a cell that runs to the next quote, and a
// bare cell stops at a space, tab or quote. So `"iso0""iso0" 5` gives iso0, iso0, 5; `""` gives an
// empty cell, and an unclosed quote takes the rest of the line.
QStringList splitConfigLine(const QString &line)
{
    QStringList cells;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        const QChar c = line.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            const int close = line.indexOf(QLatin1Char('"'), i + 1);
            const int end = close < 0 ? n : close;
            cells << line.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            continue;
        }
        int end = i;
        while (end < n && line.at(end) != QLatin1Char(' ') && line.at(end) != QLatin1Char('\t') &&
               line.at(end) != QLatin1Char('"'))
            ++end;
        cells << line.mid(i, end - i);
        i = end;
    }
    return cells;
}

// Builds into a local result and writes *out only after the whole text parses, so a failure leaves
// *out as it was.
bool parseConfigDat(const QByteArray &text, ConfigDat *out, QString *error)
{
    ConfigDat result;
    QVector<QString> lines;
    // A trailing CR is cut so CR LF and LF files give the same lines; Latin-1 turns each byte into
    // one character.
    for (const QByteArray &raw : text.split('\n')) {
        if (raw.size() > kMaxLineLength) {
            if (error)
                *error = QStringLiteral("line %1 is too long").arg(lines.size() + 1);
            return false;
        }
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromLatin1(line);
    }
    const auto fail = [error](int line, const QString &message) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(message);
        return false;
    };

    // i is the index of the next unread line; the table and register branches move it past the
    // lines they consume.
    int i = 0;
    while (i < lines.size()) {
        const QString line = lines.at(i).trimmed();
        const int lineNumber = i + 1;
        ++i;
        if (line.isEmpty())
            continue;
        const QStringList cells = splitConfigLine(line);
        if (startsWithKeyword(line, "title")) {
            // Exactly the keyword and one name; a bare "title" line matches the keyword but has
            // one cell and fails.
            if (cells.size() != 2)
                return fail(lineNumber, QStringLiteral("a title needs one name"));
            ConfigSection section;
            section.title = cells.at(1);
            section.line = lineNumber;
            result.sections << section;
            continue;
        }
        if (result.sections.isEmpty())
            return fail(lineNumber, QStringLiteral("text before the first title"));
        ConfigSection &section = result.sections.last();
        if (startsWithKeyword(line, "table")) {
            // Seven cells: keyword, name, type, rows, columns and the two flags.
            if (cells.size() != 7)
                return fail(lineNumber, QStringLiteral("a table header needs a name, a type and four numbers"));
            ConfigTable table;
            table.name = cells.at(1);
            table.type = cells.at(2);
            table.line = lineNumber;
            bool ok[4];
            table.rows = cells.at(3).toInt(&ok[0]);
            table.columns = cells.at(4).toInt(&ok[1]);
            table.headerFlag = cells.at(5).toInt(&ok[2]);
            table.labelFlag = cells.at(6).toInt(&ok[3]);
            // Rows and columns must lie in 0..100000; the flags may be any int.
            if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || table.rows < 0 || table.columns < 0 ||
                table.rows > kMaxTableDimension || table.columns > kMaxTableDimension)
                return fail(lineNumber, QStringLiteral("table \"%1\": bad size").arg(table.name));
            // Empty lines inside a table are skipped and not counted. The header row, when there
            // is one, counts toward rows. A table declaring 0 rows takes no lines.
            while (table.cells.size() < table.rows) {
                if (i >= lines.size())
                    return fail(lineNumber, QStringLiteral("table \"%1\" declares %2 rows, the file ends after %3")
                                                .arg(table.name)
                                                .arg(table.rows)
                                                .arg(table.cells.size()));
                const QString row = lines.at(i).trimmed();
                // The error names the line that starts the next item, not the table header.
                if (isItemStart(row))
                    return fail(i + 1, QStringLiteral("table \"%1\" declares %2 rows, found %3")
                                           .arg(table.name)
                                           .arg(table.rows)
                                           .arg(table.cells.size()));
                ++i;
                if (!row.isEmpty())
                    table.cells << splitConfigLine(row);
            }
            // The index is taken before the append, so it is the new table's position.
            section.order << qMakePair('t', int(section.tables.size()));
            section.tables << table;
            continue;
        }
        if (startsWithKeyword(line, "register")) {
            if (cells.size() != 3)
                return fail(lineNumber, QStringLiteral("a register needs a name and a type"));
            // The value must be the very next line, non-empty and not the start of an item; it is
            // kept whole and trimmed, not split into cells.
            if (i >= lines.size() || lines.at(i).trimmed().isEmpty() || isItemStart(lines.at(i).trimmed()))
                return fail(lineNumber, QStringLiteral("register \"%1\" has no value").arg(cells.at(1)));
            ConfigRegister reg;
            reg.name = cells.at(1);
            reg.type = cells.at(2);
            reg.value = lines.at(i).trimmed();
            reg.line = lineNumber;
            ++i;
            section.order << qMakePair('r', int(section.registers.size()));
            section.registers << reg;
            continue;
        }
        // Any other non-empty line after a title, for example a stray row after a complete table.
        return fail(lineNumber, QStringLiteral("text outside any table or register"));
    }
    if (out)
        *out = result;
    return true;
}

bool readConfigDat(const QString &path, ConfigDat *out, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    return parseConfigDat(file.readAll(), out, error);
}

// Backslashes become slashes first. The path is refused when it is empty, starts with a slash, or
// has a colon as its second character (as in "C:"), and also when any part is "..". For example,
// "lsc2\a.dat" under folder "cfg" gives "cfg/lsc2/a.dat".
QString configRelativePath(const QString &folder, const QString &text)
{
    QString relative = text.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) ||
        (relative.size() > 1 && relative.at(1) == QLatin1Char(':')))
        return {};
    for (const QString &part : relative.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return {};
    return QDir(folder).filePath(relative);
}
