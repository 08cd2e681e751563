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
enum class Status { Ok, NothingSelected, TooManyLights, TooManyNames, NameTooLong, MissingLight, NameNotLatin1 };

// Whether a name written into the IQ file reads back the same: every character is Latin-1
// (the record fields hold Latin-1 bytes). The one rule for every light name the calibration
// writes; a name that breaks it is refused, never written as "?".
bool fitsIqText(const QString &name);

// A light's name as a table's or matrix's "illumination" field holds it: cut to the field
// (19 characters for LSC, 22 for CCM) exactly as the record, and so the IQ file's text,
// stores it. A light's name field is wider (27 characters): a stored light and the tables
// or matrices it uses are matched under this text, never under the whole name.
QString lscTableLight(const QString &lightName);
QString ccmMatrixLight(const QString &lightName);

// ---- colour correction ---------------------------------------------------------

struct CcmInput
{
    QVector<CcmMatrixRecord> storedMatrices;      // "matrixAll" as the selection offered it
    QVector<CcmIlluminantRecord> storedLights;    // "aCcmCof" entries in stored order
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
    QVector<CcmMatrixRecord> matrices;        // new "matrixAll"
    QVector<CcmIlluminantRecord> lights;      // new "aCcmCof"
    QMap<QString, QStringList> matrixUsed;    // per light of the new list
};

CcmMatrixRecord buildCcmMatrix(const QString &light, int saturation, const cv::Mat &matrix);
// Name, white-balance gain {R/G, B/G} of the vector ((1, 1) without one or with G = 0) and
// the matrix names; false when there are more than 5 names or a name does not fit.
bool buildCcmIlluminant(CcmIlluminantRecord *record, const QString &light, const cv::Mat &wbVector,
                        const QStringList &matrixNames);
// Refuses (nothing written) a ticked light without a 3 x 3 matrix (MissingLight), with a
// name that fails fitsIqText (NameNotLatin1) or one that does not fit its fields
// (NameTooLong). A light's "matrixUsed" names the matrices whose illumination reads as
// ccmMatrixLight of the light's name; a kept stored light stays whatever the length of its
// name (NameTooLong, naming it, when the names of its matrices do not fit their field).
CcmOutput mergeCcm(const CcmInput &in);

// ---- lens shading --------------------------------------------------------------

struct LscInput
{
    QVector<LscTableRecord> xmlTables;            // the IQ's tables of the raw resolution
    QVector<LscIlluminantRecord> storedLights;    // "illAll" entries in stored order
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
    int nameLimit = 0;                              // NameTooLong: the longest light name that fits
    QVector<LscTableRecord> tables;                 // new "tableAll"
    QVector<LscIlluminantRecord> lights;            // new "illAll"
    QMap<QString, QStringList> tableNamesPerLight;  // per light of the new list
};

// The name of an IQ table in the selection and in "tableUsed": illumination + "_" + its
// vignetting ("%g" with 6 digits of the rounded value for the selection).
QString lscXmlName(const LscTableRecord &table);
QString lscTableUsedName(const LscTableRecord &table);
LscTableRecord makeLscTableRecord(const LscInput &in, const QString &light);
// The characters (Latin-1) a light name may have so that its new table name
// "<width>x<height>_<light>_<vignetting>" and its illumination fit their fields.
int lscLightNameLimit(int width, int height, int vignetting);
// MissingLight (nothing written) when a ticked light has no four 17 x 17 tables in
// in.tables: its tables are never written as zeros. NameNotLatin1 (nothing written) when a
// ticked light's name fails fitsIqText. NameTooLong (nothing written) when a ticked light's
// name is longer than lscLightNameLimit: its names are never written cut. A light's
// "tableUsed" names the tables whose illumination reads as lscTableLight of the light's
// name; a stored light with a kept table stays, whatever the length of its name.
LscOutput mergeLsc(const LscInput &in);

} // namespace CalibMerge
