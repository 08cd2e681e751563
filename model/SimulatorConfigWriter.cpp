// The simulator's configuration file, written from the IQ document.
#include "CalibRecords.h"
#include "IQModel.h"
#include "SimConfigBlocks.h"
#include "SimModuleEntry.h"
#include "TextSink.h"

#include <QDir>

#include <memory>

namespace {

// Longest path of the configuration file.
constexpr int kMaxConfigPathLength = 511;

// The records the readers fill, zero to start with: what the document lacks is written as 0.
struct SimRecords
{
    // The lens-shading record is also passed on to writeLsc2GainFile.
    SimBlcRecord blc;
    SimDpccRecord dpcc;
    SimLscRecord lsc;
    SimDebayerRecord debayer;
    SimCcmRecord ccm;
    SimGammaRecord gamma;
    SimGicRecord gic;
};

// config.dat of the document, and the lens-shading files beside it, into target.
bool writeConfig(IQModel &model, const SimConfigTarget &target, const QString &fileName, const SimModuleEntry *modules,
                 int width, int height, QStringList *notes)
{
    // The configuration sink opens before any record is read, so a path that cannot open fails
    // without reading.
    const std::unique_ptr<TextSink> sink = target.sink(fileName);
    TextSink &out = *sink;
    if (!out.isOpen()) {
        if (notes)
            *notes << out.errorString();
        return false;
    }

    // Zero-filled on the heap: the lens-shading record alone holds 140 tables.
    auto records = std::make_unique<SimRecords>();
    {
        // The lock is held across all seven reads and released before any writing.
        IQLocker lock(&model.pathMap);
        model.ReadBlcFromJsonIQ(&records->blc, notes);
        model.ReadDpccFromJsonIQ(&records->dpcc, notes);
        model.ReadLscFromJsonIQ(&records->lsc, notes);
        model.ReadDebayerFromJsonIQ(&records->debayer, notes);
        model.ReadCcmFromJsonIQ(&records->ccm, notes);
        model.ReadGammaFromJsonIQ(&records->gamma, notes);
        model.ReadGicFromJsonIQ(&records->gic, notes);
    }

    // The blocks appear in this fixed order.
    writeSimPipelineBlock(out, modules, kSimModuleCount);
    writeSimBlcBlock(out, records->blc);
    writeSimDpccBlock(out, records->dpcc);
    writeSimBayerNrBlock(out);
    writeSimLscBlock(out);
    // Width 1920 and height 1080 give "1920x1080", which selects the lens-shading tables to write.
    const QByteArray resolution = QByteArray::number(width) + 'x' + QByteArray::number(height);
    // Written into its own file between the LSC and 3A blocks. Its result is not checked, so a
    // failure shows only in notes.
    writeLsc2GainFile(&records->lsc, target, "ref_lsc2_gain.dat", resolution.constData(), notes);
    writeSim3aBlock(out);
    writeSimMergeBlock(out);
    writeSimHdrTmoBlock(out, width, height);
    writeSimDemosaicBlock(out, records->debayer);
    writeSimCcmBlock(out, records->ccm);
    writeSimUvnrBlock(out);
    writeSimGammaBlock(out, records->gamma);
    writeSimYnrBlock(out);
    writeSimGicBlock(out, records->gic);
    writeSimMfnrBlock(out);
    writeSimSharpBlock(out);
    writeSimEdgeFilterBlock(out);
    writeSimDehazeBlock(out);
    out.write("\n\n");
    if (!out.commit()) {
        if (notes)
            *notes << out.errorString();
        return false;
    }
    return true;
}

} // namespace

bool IQModel::writeSimulatorConfig(const char *dir, const char *fileName, const SimModuleEntry *modules, int width,
                                   int height, int setIndex, int sensorMode, bool unused, QStringList *notes)
{
    // These three arguments are not used.
    Q_UNUSED(setIndex)
    Q_UNUSED(sensorMode)
    Q_UNUSED(unused)
    if (!dir || !fileName || !modules)
        return false;
    const QString folder = QString::fromLatin1(dir);
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(fileName);
    // The joined path is checked against 511 characters before any folder is made.
    if (path.size() > kMaxConfigPathLength) {
        if (notes)
            *notes << QStringLiteral("the configuration path is longer than %1 characters").arg(kMaxConfigPathLength);
        return false;
    }
    if (!QDir().mkpath(folder)) {
        if (notes)
            *notes << QStringLiteral("cannot make %1").arg(folder);
        return false;
    }
    return writeConfig(*this, SimConfigTarget{folder}, QString::fromLatin1(fileName), modules, width, height, notes);
}

bool IQModel::renderSimulatorConfig(const SimModuleEntry *modules, int width, int height,
                                    QMap<QString, QByteArray> *files, QStringList *notes)
{
    if (!modules || !files)
        return false;
    // Cleared first, so the map holds only this render's files: "config.dat" and the
    // lsc2_param_table entries.
    files->clear();
    return writeConfig(*this, SimConfigTarget{QString(), files}, QStringLiteral("config.dat"), modules, width, height,
                       notes);
}
