#include "CalibBlocks.h"

#include "CJsonHelpers.h"
#include "IQModel.h"

#include "cJSON.h"

#include <QRegularExpression>

namespace CalibBlocks {

const char *const kDescriptionScene = "/main_scene/0/sub_scene/0";

namespace {

struct Block
{
    const char *name;
    bool part;           // a member of the file's top level, beside the scenes
    const char *savedBy; // the log tag of the page whose Save writes it; null: only read
};

// Every block a calibration page reads or writes, and who writes it.
const Block kBlocks[] = {
    {"ablc_calib", false, "BLC"},            // black levels: every page that measures through them
    {"adpcc_calib", false, nullptr},         // the luma page's YUV calculation
    {"lsc_v2", false, "LSC"},                // shading tables: also AWB, CCM and the YUV calculation
    {"debayer", false, nullptr},             // the YUV calculation
    {"wb_v21", false, "AWB"},
    {"ccm_calib", false, "CCM"},             // also the YUV calculation
    {"agamma_calib", false, nullptr},        // the CCM page's ISP gamma, the YUV calculation
    {"agic_calib_v21", false, nullptr},      // the YUV calculation
    {"bayernr_v2", false, "GIC & Bayer NR"},
    {"ynr_v2", false, "YNR & MFNR"},
    {"aldch", false, "FEC & LDCH"},
    {"sys_static_cfg", true, nullptr},       // the algorithm switch every Save turns off
};

QStringList memberNames(const cJSON *object)
{
    QStringList names;
    for (const cJSON *member = cJSON_IsObject(object) ? object->child : nullptr; member; member = member->next)
        if (member->string)
            names.append(QString::fromUtf8(member->string));
    return names;
}

const QStringList &membersFor(const Block &block, const Held &held)
{
    return block.part ? held.parts : held.scene;
}

// The member of held that stands where the block would: the same name with another
// version number ("wb_v20" for "wb_v21"); empty when there is none.
QString heldInstead(const Block &block, const Held &held)
{
    static const QRegularExpression versioned(QStringLiteral("^(.*_v)\\d+$"));
    const QRegularExpressionMatch match = versioned.match(QLatin1String(block.name));
    if (!match.hasMatch())
        return QString();
    const QRegularExpression other(QStringLiteral("^%1\\d+$").arg(QRegularExpression::escape(match.captured(1))));
    for (const QString &name : membersFor(block, held))
        if (name != QLatin1String(block.name) && other.match(name).hasMatch())
            return name;
    return QString();
}

QString withInstead(const Block &block, const Held &file)
{
    const QString instead = heldInstead(block, file);
    return instead.isEmpty() ? QLatin1String(block.name)
                             : QStringLiteral("%1 (it holds %2)").arg(QLatin1String(block.name), instead);
}

} // namespace

Held heldBy(cJSON *document, const QString &scenePath)
{
    Held held;
    if (!document)
        return held;
    cJSON *sceneNode = IQModel::findNode(scenePath, document);
    held.scene = memberNames(CJsonHelpers::firstMemberContaining(sceneNode, "scene_isp"));
    held.parts = memberNames(document);
    return held;
}

QString missingLine(const Held &file, const Held &description)
{
    QStringList fromFile, fromDescription;
    for (const Block &block : kBlocks) {
        if (!membersFor(block, file).contains(QLatin1String(block.name)))
            fromFile.append(withInstead(block, file));
        if (!membersFor(block, description).contains(QLatin1String(block.name)))
            fromDescription.append(QLatin1String(block.name));
    }
    QStringList parts;
    if (!fromFile.isEmpty())
        parts.append(QStringLiteral("the IQ file: ") + fromFile.join(QStringLiteral(", ")));
    if (!fromDescription.isEmpty())
        parts.append(QStringLiteral("the UI description: ") + fromDescription.join(QStringLiteral(", ")));
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("->WARNING: Blocks the calibration pages use are missing from ")
           + parts.join(QStringLiteral("; from ")) + QLatin1Char('.');
}

QString saveRefusal(const QString &page, const Held &file, const Held &description)
{
    for (const Block &block : kBlocks) {
        if (!block.savedBy || page != QLatin1String(block.savedBy))
            continue;
        const bool inFile = membersFor(block, file).contains(QLatin1String(block.name));
        const bool described = membersFor(block, description).contains(QLatin1String(block.name));
        if (inFile && described)
            return QString();
        if (!inFile)
            return QStringLiteral("The IQ file holds no ") + withInstead(block, file)
                   + (described ? QString() : QStringLiteral(" and the UI description describes none"));
        return QStringLiteral("The UI description describes no ") + QLatin1String(block.name);
    }
    return QString();
}

} // namespace CalibBlocks
