#pragma once

// Writers of the blocks of the simulator's configuration file "config.dat".
//
// The blocks below carry no calibrated value: the simulator gets them from zero-filled
// parameters, so their text is fixed apart from one register that depends on the raw
// size. Each writes its block, in the file's text conventions, into the sink.

#include "CalibRecords.h"
#include "SimModuleEntry.h"
#include "TextSink.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <memory>
#include <vector>

// Where the configuration's files go: the files of a folder, or, with memory set, texts
// kept by their paths relative to the folder ("config.dat",
// "lsc2_param_table/ref_lsc2_gain.dat"), so that nothing is written to disk.
struct SimConfigTarget
{
    QString folder;                              // the configuration folder
    QMap<QString, QByteArray> *memory = nullptr; // else the texts, by relative path

    // The full path of relative, for the messages.
    QString path(const QString &relative) const;
    // Makes the sub-folder relative of the folder; false when it cannot be made (and
    // with a line in *notes). Nothing to make in memory.
    bool makeFolder(const QString &relative, int maxPathLength, QStringList *notes) const;
    // A sink for the file at relative, whose folder is made.
    std::unique_ptr<TextSink> sink(const QString &relative) const;
};

// Blocks with values from the IQ file, from the records its readers filled.
void writeSimPipelineBlock(TextSink &out, const SimModuleEntry *modules, int count);
void writeSimBlcBlock(TextSink &out, const SimBlcRecord &blc);
void writeSimDpccBlock(TextSink &out, const SimDpccRecord &dpcc);
void writeSimLscBlock(TextSink &out);
void writeSim3aBlock(TextSink &out);
void writeSimDemosaicBlock(TextSink &out, const SimDebayerRecord &debayer);
void writeSimCcmBlock(TextSink &out, const SimCcmRecord &ccm);
void writeSimGammaBlock(TextSink &out, const SimGammaRecord &gamma);
void writeSimGicBlock(TextSink &out, const SimGicRecord &gic);

// The 45 input positions of the gamma table: 0 ... 8, then steps of 2, 4, ... 512, four
// of each, up to 4096.
std::vector<int> simGammaPositions();

// The lens-shading files beside the configuration: the folder dir/lsc2_param_table with
// the gain file `fileName` (lights of case 0, the tables of `resolution` and their
// BasicTune files). False when the folder or the gain file cannot be made; a BasicTune
// file that cannot be written, or a table whose name could leave the folder, is skipped
// with a line in *notes.
bool writeLsc2GainFile(const LscIqBlock *block, const char *dir, const char *fileName, const char *resolution,
                       QStringList *notes = nullptr);
bool writeLsc2GainFile(const LscIqBlock *block, const SimConfigTarget &target, const char *fileName,
                       const char *resolution, QStringList *notes = nullptr);
// dir/lsc2_param_table/<tableName>_BasicTune.txt for block->tables[table].
bool writeLscBasicTuneFile(const LscIqBlock *block, int table, const char *tableName, const char *resolution,
                           const char *dir);
bool writeLscBasicTuneFile(const LscIqBlock *block, int table, const char *tableName, const SimConfigTarget &target);
// A table name that is safe as part of a file name in that folder.
bool isSafeLscTableName(const char *name);

void writeSimBayerNrBlock(TextSink &out);
void writeSimMergeBlock(TextSink &out);
void writeSimHdrTmoBlock(TextSink &out, int width, int height);
void writeSimUvnrBlock(TextSink &out);
void writeSimYnrBlock(TextSink &out);
void writeSimMfnrBlock(TextSink &out);
void writeSimSharpBlock(TextSink &out);
void writeSimEdgeFilterBlock(TextSink &out);
void writeSimDehazeBlock(TextSink &out);

// The HDR merge curves for zero parameters: 17 points of
// min(1023, roundf(1024 / (1 + exp(-80 * 16k / 1023)))), single precision.
std::vector<int> simMergeCurve();
// "sw_hdrtmo_hist_high": trunc(width * height * 0.01 * 0.0625), double precision.
int simHdrTmoHistHigh(int width, int height);
