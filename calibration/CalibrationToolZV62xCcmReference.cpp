// The CCM page's custom reference: the Lab reference editor behind "Customize..." and the
// colours it sends back.
#include "CalibrationToolZV62x.h"

#include "CcmCalibrator.h"
#include "ZVColorLab.h"

void CalibrationToolZV62x::openCcmReferenceEditor()
{
    // A top-level window of its own, released when closed; the page keeps no pointer to
    // it, so each "Customize..." opens another.
    ZVColorLab *editor = ccmCustomReference.total() > 0 ? new ZVColorLab(ccmCustomReference, nullptr)
                                                        : new ZVColorLab(nullptr);
    connect(editor, SIGNAL(signalSendColorReferenceToCCM(QMap<int, cv::Mat>)), this,
            SLOT(slotReceiveColorReferenceFromCR(QMap<int, cv::Mat>)));
    editor->show();
}

void CalibrationToolZV62x::slotReceiveColorReferenceFromCR(QMap<int, cv::Mat> colorref)
{
    const cv::Mat reference = colorref.value(0).clone();
    if (reference.empty())
        return;
    // Only a whole chart is taken: 24 patches of three float channels.
    if (reference.type() != CV_32FC3 || reference.total() != size_t(CcmCalibrator::kPatchCount)) {
        showDebugInfo(QStringLiteral("->ERROR(CCM): The custom reference must hold 24 colours."));
        return;
    }
    const cv::Mat patches = reference.reshape(3, CcmCalibrator::kPatchCount);
    for (int i = 0; i < CcmCalibrator::kPatchCount; ++i) {
        const cv::Vec3f rgb = patches.at<cv::Vec3f>(i, 0);
        for (int c = 0; c < 3; ++c)
            ccmReferenceChart.at<float>(i, c) = rgb[c];
    }
    ccmCustomReference = patches;
    promptReferenceReplacement();
}
