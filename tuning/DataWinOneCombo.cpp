/*
 * Builds a window cell with one selector over a stack of pages and wires its READ and WRITE
 * buttons to the parent generator. The selector index drives the stacked widget directly, so page
 * i belongs to list entity i. READ names this generator as the reply target on the host, emits the
 * read request for the tag through CellSupport::emitFromPool and then closes the window. WRITE
 * only emits the write request.
 */
#include "DataWinOneCombo.h"

#include "CellSupport.h"
#include "TuningHost.h"
#include "UIGenerator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QStackedWidget>

DataWinOneCombo::DataWinOneCombo(UIGenerator *parentGenerator, QString tag, QString name)
    : QWidget(nullptr), cellParent(parentGenerator), widgetTag(tag), dataCellName(name)
{
    cellWindow = CellSupport::newCellWindow(widgetTag, &gridLayout);
    const CellSupport::OneSelectorTree tree = CellSupport::buildOneSelectorTree(cellWindow);
    groupBox = tree.groupBox;
    verticalLayout_5 = tree.verticalLayout_5;
    horizontalLayout = tree.horizontalLayout;
    pushButton_1 = tree.pushButton_1;
    pushButton_2 = tree.pushButton_2;
    horizontalSpacer = tree.horizontalSpacer;
    comboBox = tree.comboBox;
    pushButton_add = tree.pushButton_add;
    pushButton_remove = tree.pushButton_remove;
    stackedWidget = tree.stackedWidget;
    gridLayout->addWidget(groupBox, 0, 0);

    mTie.tie(this, cellWindow);
    CellSupport::setTexts(groupBox, dataCellName, pushButton_1, pushButton_2);
    pushButton_add->setText(CellSupport::formText(QStringLiteral("+")));
    pushButton_remove->setText(CellSupport::formText(QStringLiteral("-")));
    cellWindow->show();

    CellSupport::connectGeneratorSlots(cellParent, false);
    // The selector and the stack must hold the same number of entries in the same order; otherwise
    // choosing an entry shows the wrong page or none.
    connect(comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), stackedWidget,
            &QStackedWidget::setCurrentIndex);
    // Without a generator there is nothing to send to, so READ and WRITE stay unconnected and
    // clicking them does nothing.
    if (!cellParent)
        return;

    // A window cell is not in the page: READ and WRITE leave the generator's current
    // cell as it is.
    const QPointer<UIGenerator> generator = cellParent;
    const QPointer<QWidget> window = cellWindow;
    connect(pushButton_1, &QPushButton::clicked, this, [generator, window, tag] {
        if (!generator)
            return;
        // The reply target is set before the request is emitted, so it is already in place when
        // the answer can come back.
        if (TuningHost *host = generator->host())
            host->setReplyTargetGenerator(generator);
        CellSupport::emitFromPool(generator, [tag](UIGenerator *g) {
            emit g->signalReadCellData(tag, QStringLiteral("WindowCellOneCombo"));
        });
        if (window)
            window->close();
    });
    connect(pushButton_2, &QPushButton::clicked, this, [generator, tag] {
        if (generator)
            CellSupport::emitFromPool(generator, [tag](UIGenerator *g) { emit g->signalWriteCellData(tag); });
    });
}

DataWinOneCombo::~DataWinOneCombo()
{
    mTie.release();
}
