#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The simulator's configuration file "config.dat" as read by our simulator and report
// converter: blocks opened by a title line, each holding tables and registers.
//
//   title "BLC"
//   table "black_level" "int" 4 2 0 1      name, value type, rows, columns, two flags
//   R_BLACK_LEVEL 64                       the declared number of rows follows
//   register "sw_debayer_offset" "int"
//   2                                      one value on the next line
//
// Lines end in CR LF or LF; empty lines separate items. A cell in double quotation
// marks is one token even when the next one follows without a space ("iso0""iso0").
struct ConfigTable
{
    QString name;
    QString type;
    int rows = 0;
    int columns = 0;
    int headerFlag = 0; // the first row holds column names
    int labelFlag = 0;  // the first cell of a row is its label
    int line = 0;       // line number of the header, from 1
    QVector<QStringList> cells; // the rows as they are, header row included
};

struct ConfigRegister
{
    QString name;
    QString type;
    QString value;
    int line = 0;
};

struct ConfigSection
{
    QString title;
    int line = 0;
    QVector<ConfigTable> tables;
    QVector<ConfigRegister> registers;
    // The order of the items, for writing them back: 't' table, 'r' register, with index.
    QVector<QPair<char, int>> order;

    const ConfigTable *table(const QString &name) const;
    const ConfigRegister *reg(const QString &name) const;
};

struct ConfigDat
{
    QVector<ConfigSection> sections;

    const ConfigSection *section(const QString &title) const;
    // The first table of that name in the section of that title.
    const ConfigTable *table(const QString &title, const QString &name) const;
};

// Splits one line into cells; quoted cells lose their quotation marks.
QStringList splitConfigLine(const QString &line);

// Parses the text. False with a message naming the line when the text is no
// configuration: a table with fewer rows than it declares, a header that is not
// understood, a register without value, text outside any item.
bool parseConfigDat(const QByteArray &text, ConfigDat *out, QString *error);
bool readConfigDat(const QString &path, ConfigDat *out, QString *error);

// A path given in the file ("lsc2_param_table\ref_lsc2_gain.dat") made relative to the
// configuration folder; "\" and "/" both separate. Empty when the path leaves the
// folder (absolute, drive letter, "..").
QString configRelativePath(const QString &folder, const QString &text);
