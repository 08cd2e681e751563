#pragma once

// The blocks of an IQ file that the calibration pages read and write, listed once, and
// what an IQ file or a UI description lacks of them: the other chip generation's file
// holds some of its blocks under other names (its white balance in wb_v20), and a page
// must neither read the description's values as the file's nor save a block the file's
// chip does not read. Plain functions over the parsed documents.

#include <QString>
#include <QStringList>

struct cJSON;

namespace CalibBlocks {

// The scene path of a UI description: its only scene.
extern const char *const kDescriptionScene;

// What one document holds: the members of its scene object, and of its top level (the
// parts beside the scenes).
struct Held
{
    QStringList scene;
    QStringList parts;
};

// The members of the "scene_isp*" object at scenePath of document, and of its top level;
// nothing for a null document or a path that holds no scene.
Held heldBy(cJSON *document, const QString &scenePath);

// One log line naming every block a page reads or writes that the IQ file or the UI
// description lacks, with the block the file holds in its place where it holds one of
// another version ("->WARNING: Blocks the calibration pages use are missing from the IQ
// file: wb_v21 (it holds wb_v20); from the UI description: wb_v21."); empty when both
// hold every block.
QString missingLine(const Held &file, const Held &description);

// Why the Save of page (its log tag: "AWB", "BLC", ...) can not write its block: the
// block is missing from the IQ file or the UI description ("The IQ file holds no wb_v21
// (it holds wb_v20)"); empty when both hold it, or the page saves no block.
QString saveRefusal(const QString &page, const Held &file, const Held &description);

} // namespace CalibBlocks
