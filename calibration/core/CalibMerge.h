#pragma once

// The merges that turn a result selection (stored entries and new results, each ticked or
// not) into the new CCM and LSC lists of an IQ file. Plain functions of their inputs; the
// window writes their lists and saves.

#include "CalibRecords.h"
#include "CalibTypes.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <opencv2/core.hpp>

namespace CalibMerge {

constexpr int kMaxLights = 7;          // light sources of a CCM or LSC block
constexpr int kMaxNamesPerLight = 5;   // matrices or tables of one light

// MissingLight: a ticked result light has no result of its own (detail: the light).
// NameNotLatin1: a ticked result light's name has a character the IQ file's text cannot
// hold (detail: the light).
// LightsShareField: lights the Save would write agree in every character a table's or
// matrix's illumination field holds, so the file could not tell their entries apart
// (about: every one of them; untold: the kept entries that may be any of theirs).
// ReferenceTooLong: a light's "tableUsed" name does not fit its field (about: the light;
// tooLong: the reference).
// NamesShareField: matrices the Save would write agree in every character a matrix's name
// field holds, so they would be written under one name (about: their names as the file
// holds them).
// StoredNameNotHeld: a stored light the Save writes back has a name in the IQ file that a
// light's record can't hold, so it would be written renamed (about: each such light, as
// the file names it).
// MatrixNameNotHeld: a kept matrix has a name in the IQ file that a matrix's name field
// can't hold (more than 24 characters, or not Latin-1), so it would be written cut (about:
// each such name, as the file holds it).
// TableNameNotHeld: the same for a kept table and a table's name field (24 characters).
enum class Status {
    Ok,
    NothingSelected,
    TooManyLights,
    TooManyNames,
    NameTooLong,
    MissingLight,
    NameNotLatin1,
    LightsShareField,
    ReferenceTooLong,
    NamesShareField,
    StoredNameNotHeld,
    MatrixNameNotHeld,
    TableNameNotHeld
};

// Whether a name written into the IQ file reads back the same: every character is Latin-1
// (the record fields hold Latin-1 bytes). The one rule for every light name the calibration
// writes; a name that breaks it is refused, never written as "?".
bool fitsIqText(const QString &name);

// A light's name as a table's or matrix's "illumination" field holds it: cut to the field
// (19 characters for LSC, 22 for CCM) exactly as the record stores it. A light's name
// field is wider (27 characters).
QString lscTableLight(const QString &lightName);
QString ccmMatrixLight(const QString &lightName);

// The one rule of which tables and matrices a light owns, for every load and merge: the
// lights an entry belongs to, by the whole text of its illumination as the IQ file holds
// it, in the order of lights. The light of exactly that name (as a light's 27-character
// name field holds it) owns it; a text that fills the illumination field (fieldCut gives
// it back whole, and would cut one more character) may also be a longer name's cut, and
// then every light whose cut it is owns it too. A shorter text is only a whole name. One
// light owns the entry; more than one can't be told apart; none, and the entry belongs to
// no light.
QStringList illuminationOwners(const QString &illumination, const QStringList &lights,
                               QString (*fieldCut)(const QString &));

// The stored lights whose name in the IQ file (storedWhole, one per stored light; missing or
// empty: the record's) is not the text their record keeps (storedRecordNames: longer than
// the field, or with characters beyond Latin-1 kept as "?"), among those written back under
// their record's text (writtenBack): each would be written renamed. Whole names, in stored
// order.
QStringList storedLightsNotHeld(const QStringList &storedWhole, const QStringList &storedRecordNames,
                                const QStringList &writtenBack);
// "X (not Latin-1) and Y (30 characters, a light's name holds 27)": why a name field of
// fieldChars characters can't hold each name; field says whose name it is.
QString namesNotHeldText(const QStringList &names, int fieldChars, const char *field = "a light's name");

// ---- colour correction ---------------------------------------------------------

struct CcmInput
{
    QVector<CcmMatrixRecord> storedMatrices;      // "matrixAll" as the selection offered it
    QStringList storedMatrixLights;               // the whole illumination of each, as the file holds it
                                                  // (missing or empty: the record's)
    QStringList storedMatrixNames;                // the whole name of each, as the file holds it
                                                  // (missing or empty: the record's)
    QVector<CcmIlluminantRecord> storedLights;    // "aCcmCof" entries in stored order
    QStringList storedLightNames;                 // the whole name of each, as the file holds it
                                                  // (missing or empty: the record's)
    QVector<QStringList> storedMatrixUsed;        // the "matrixUsed" names of each, as the file holds
                                                  // them (missing or empty: the record's)
    QStringList resultLights;                     // new results, in the selection's order
    QMap<QString, cv::Mat> resultMatrices;        // per light, 3 x 3
    QMap<QString, cv::Mat> wbVectors;             // per light, three values (R, G, B)
    int saturation = 100;                         // percent
    QVector<bool> xmlChoose;                      // one per stored matrix
    QVector<bool> calibChoose;                    // one per result light
};

struct CcmOutput
{
    Status status = Status::Ok;
    QString detail;                           // the light or name a refusal is about
    QStringList about;                        // the light(s) a refusal names; TooManyLights: every light
                                              // the Save would write; NamesShareField and
                                              // MatrixNameNotHeld: the matrices, by their names
    QVector<int> untold;                      // LightsShareField: kept stored matrices (indices into
                                              // storedMatrices) that may be any of the lights named
    QString tooLong;                          // NameTooLong: the name that does not fit its field
    QVector<CcmMatrixRecord> matrices;        // new "matrixAll"
    QVector<CcmIlluminantRecord> lights;      // new "aCcmCof"
};

CcmMatrixRecord buildCcmMatrix(const QString &light, int saturation, const cv::Mat &matrix);
// Name, white-balance gain {R/G, B/G} of the vector ((1, 1) without one or with G = 0) and
// the matrix names; false when there are more than 5 names or a name does not fit.
bool buildCcmIlluminant(CcmIlluminantRecord *record, const QString &light, const cv::Mat &wbVector,
                        const QStringList &matrixNames);
// Refuses (nothing written) a ticked light without a 3 x 3 matrix (MissingLight), with a
// name that fails fitsIqText (NameNotLatin1) or one that does not fit its fields
// (NameTooLong). A matrix belongs to the lights illuminationOwners gives among the stored
// and ticked lights; lights the Save would write that agree in their first 22 characters
// are refused (LightsShareField, naming all of them), and so are kept matrices whose names
// in the file their field can't hold (MatrixNameNotHeld: they would be written cut) and
// matrices it would write whose names agree in their first 24 characters but differ in
// the file (NamesShareField). A kept stored light (one that owns a kept matrix and is not
// replaced by a ticked light of the same name) keeps the "matrixUsed" names the file holds
// that name matrices of the new list, compared whole as the file holds both; only where
// none does does it name its own matrices, by their names. A ticked light names its own
// matrices.
// A kept stored light whose name in the file its record can't hold is refused
// (StoredNameNotHeld).
CcmOutput mergeCcm(const CcmInput &in);

// ---- lens shading --------------------------------------------------------------

struct LscInput
{
    QVector<LscTableRecord> xmlTables;            // the IQ's tables of the raw resolution
    QStringList xmlTableLights;                   // the whole illumination of each, as the file holds it
                                                  // (missing or empty: the record's)
    QStringList xmlTableNames;                    // the whole name of each, as the file holds it
                                                  // (missing or empty: the record's)
    QVector<LscIlluminantRecord> storedLights;    // "illAll" entries in stored order
    QStringList storedLightNames;                 // the whole name of each, as the file holds it
                                                  // (missing or empty: the record's)
    QStringList calibLights;                      // new results, in the selection's order
    QMap<QString, LscChannelTables> tables;       // per light
    QMap<QString, cv::Mat> wbGains;               // per light, two values
    int vignetting = 100;
    int width = 0;
    int height = 0;
    int sectX[16] = {};
    int sectY[16] = {};
    QVector<bool> xmlChoose;
    QVector<bool> calibChoose;
};

struct LscOutput
{
    Status status = Status::Ok;
    QString detail;                                 // the light a refusal is about
    QStringList about;                              // the light(s) a refusal names; TooManyLights: every
                                                    // light the Save would write; TableNameNotHeld: the
                                                    // tables, by their names
    QVector<int> untold;                            // LightsShareField: kept tables (indices into
                                                    // xmlTables) that may be any of the lights named
    QString tooLong;                                // ReferenceTooLong: the reference
    int nameLimit = 0;                              // NameTooLong: the longest light name that fits
    QVector<LscTableRecord> tables;                 // new "tableAll"
    QVector<LscIlluminantRecord> lights;            // new "illAll"
};

// The name of an IQ table in the selection and in "tableUsed": illumination + "_" + its
// vignetting ("%g" with 6 digits, as "tableUsed" writes it: 87.25 stays 87.25). The
// selection gives the illumination as the file holds it where it is known (the record
// cuts it, and two lights may agree in the characters it keeps).
QString lscXmlName(const LscTableRecord &table, const QString &illumination = QString());
QString lscTableUsedName(const LscTableRecord &table);
LscTableRecord makeLscTableRecord(const LscInput &in, const QString &light);
// The characters (Latin-1) a light name may have so that its new table name
// "<width>x<height>_<light>_<vignetting>" and its illumination fit their fields.
int lscLightNameLimit(int width, int height, int vignetting);
// MissingLight (nothing written) when a ticked light has no four 17 x 17 tables in
// in.tables: its tables are never written as zeros. NameNotLatin1 (nothing written) when a
// ticked light's name fails fitsIqText. NameTooLong (nothing written) when a ticked light's
// name is longer than lscLightNameLimit: its names are never written cut. A table belongs
// to the lights illuminationOwners gives among the stored and ticked lights; a stored
// light that owns a kept table stays, whatever the length of its name, unless a ticked
// light of the same name stands for it. Lights the Save would write that agree in their
// first 19 characters are refused (LightsShareField, naming all of them), and so is a
// "tableUsed" name that does not fit its field (ReferenceTooLong): nothing is written. A
// kept stored light whose name in the file its record can't hold is refused
// (StoredNameNotHeld), and so are kept tables whose names in the file their field can't
// hold (TableNameNotHeld: they would be written cut). A light's "tableUsed" names its own
// tables.
LscOutput mergeLsc(const LscInput &in);

} // namespace CalibMerge
