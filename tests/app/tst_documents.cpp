/*
 * Tests how the main window handles its documents: the platform setup window, the scene dialog,
 * loading and saving IQ files, clicks in the module tree, and the refusal of bad or unreadable
 * files. Each test runs in a fresh temporary directory made current by init, with a config.ini
 * naming two platforms. ScriptedDialogs stands in for the window's dialogs: it takes queued file
 * names and a reaction to each dialog, and it records the messages shown. documentsHeld prints the
 * documents, tree and header into one text, so a test can check that a refused load changed
 * nothing.
 */
#include "IQModel.h"
#include "ModelFixture.h"
#include "NonRegularFiles.h"
#include "SceneSelectionDialog.h"
#include "ScriptedDialogs.h"
#include "Tonvix_v2.h"
#include "UIGenerator.h"
#include "ui_FirstRunWidget.h"
#include "ui_SceneSelectionDialog.h"

#include <QSettings>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace ModelFixture;

namespace {

// Picks the scene entry with the given text and presses OK; an empty text presses Cancel.
std::function<int(QDialog *)> chooseScene(const QString &text)
{
    // The window may open any dialog; one that is not a scene dialog is rejected without being
    // touched.
    return [text](QDialog *dialog) {
        auto *scenes = qobject_cast<SceneSelectionDialog *>(dialog);
        if (!scenes)
            return int(QDialog::Rejected);
        if (text.isEmpty()) {
            scenes->form->pushButtonCancel->click();
            return dialog->result();
        }
        const QList<QListWidgetItem *> found = scenes->form->listWidget->findItems(text, Qt::MatchExactly);
        // A text that is not in the list leaves the current row as it was, and OK is pressed
        // anyway.
        if (!found.isEmpty())
            scenes->form->listWidget->setCurrentItem(found.first());
        scenes->form->pushButtonOK->click();
        // The dialog's own result is returned, so the caller sees whatever the pressed button set.
        return dialog->result();
    };
}

QStringList treeTexts(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        // Children get a two-space prefix, so one flat list shows both levels of the tree, for
        // example "AE" followed by "  Setting".
        out << tree->topLevelItem(i)->text(0);
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            out << "  " + tree->topLevelItem(i)->child(j)->text(0);
    }
    return out;
}

// Loads the test UI description and the test IQ file (scene "Normal: day") into window.
bool loadDocuments(Tonvix_v2 &window, ScriptedDialogs &dialogs)
{
    // The description is loaded first, because the window refuses an IQ file while no UI
    // description is loaded, as refusals checks.
    if (!window.loadUIDescription(path("ui_isp21.json")))
        return false;
    dialogs.fileNames.enqueue(path("iq_isp21.json"));
    dialogs.onDialog = chooseScene("Normal: day");
    window.ui.actionLoad_IQ_file->trigger();
    // Success is read from the model's flag, not from the message shown.
    return window.model->iqLoaded;
}

// What the main window holds and shows of its documents, in one text: the document and
// the IQ file loaded, the module tree and its header.
QByteArray documentsHeld(const Tonvix_v2 &window)
{
    // Everything is joined into one byte string, so a single QCOMPARE catches a change in the
    // documents, the tree or its header.
    return printed(window.model->document) + '\n' + printed(window.model->loadedIQ) + '\n'
           + treeTexts(window.ui.treeWidget).join('\n').toUtf8() + '\n'
           + window.ui.treeWidget->headerItem()->text(0).toUtf8();
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void platformWindowLoadsTheChosenDescription();
    void shippedSettingsAreKeptAsShipped();
    void sceneDialog();
    void openSaveAndTreeClicks();
    void refusals();
    void unusableIQFileChangesNothing_data();
    void unusableIQFileChangesNothing();
    void openAtANameThatIsNoRegularFileFroze_data();
    void openAtANameThatIsNoRegularFileFroze();
    void failedSaveShowsWhy();

private:
    std::unique_ptr<QTemporaryDir> mDir;
};

void TestDocuments::init()
{
    // A fresh directory for each test; the previous one is deleted when this unique_ptr is
    // replaced.
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    QDir::setCurrent(mDir->path());
    QDir().mkpath("config");
    QSettings ini("config/config.ini", QSettings::IniFormat);
    // FirstRun is stored as 0, and two platforms are set up: the first points at a description
    // that does not exist, and the second, the current one, points at the test description.
    ini.setValue("FirstRunConfig/FirstRun", "0");
    ini.setValue("PlatformSettings/PlatformCount", 2);
    ini.setValue("PlatformSettings/Platform0", "PlatformA");
    ini.setValue("PlatformSettings/Platform1", "PlatformB");
    ini.setValue("PlatformA/Name", "Missing board");
    ini.setValue("PlatformA/UIFilePath", "nowhere/ui.json");
    ini.setValue("PlatformB/Name", "Test board");
    ini.setValue("PlatformB/UIFilePath", path("ui_isp21.json"));
    ini.setValue("PlatformSettings/CurrentPlatformIdx", 1);
    ini.setValue("NetworkConfig/IP", "127.0.0.1");
    ini.setValue("NetworkConfig/PORT", "9000");
}

void TestDocuments::cleanup()
{
    qInstallMessageHandler(nullptr);
    // Moves the current directory out of mDir before it is deleted, and drops any message handler
    // a test installed.
    QDir::setCurrent(QDir::tempPath());
}

void TestDocuments::platformWindowLoadsTheChosenDescription()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    window.ShowFirstRunWidget();
    Ui_FirstRunWidget *form = window.firstRunForm;
    QVERIFY(form);
    QCOMPARE(form->platformSettingCombo->count(), 2);
    QCOMPARE(form->platformSettingCombo->currentText(), QStringLiteral("Test board"));
    QCOMPARE(form->IPAddrLE->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(form->IPPortLE->text(), QStringLiteral("9000"));
    QVERIFY(form->notShowCheckBox->isChecked());
    QCOMPARE(form->connectToDeviceBtn->text(), QStringLiteral("Connect"));

    // Only the port is changed before saving. The save must load the current platform's
    // description and write the new port to config.ini.
    form->IPPortLE->setText("9100");
    form->saveConfigBtn->click();
    QVERIFY(window.model);
    QCOMPARE(window.currentJsonPath, path("ui_isp21.json"));
    // The test description has two modules with one page each.
    QCOMPARE(treeTexts(window.ui.treeWidget), (QStringList{"AE", "  Setting", "LSC", "  Tables"}));
    QCOMPARE(window.enumTable.value("AeMode").size(), 2);
    QVERIFY(window.sceneBaseline);
    QVERIFY(window.documentBaseline);
    QCOMPARE(QSettings("config/config.ini", QSettings::IniFormat).value("NetworkConfig/PORT").toString(),
             QStringLiteral("9100"));
    // The good path shows no dialog at all.
    QVERIFY(dialogs.shown.isEmpty());

    // The first platform's description is missing: refused, nothing loaded anew.
    IQModel *before = window.model;
    window.ShowFirstRunWidget();
    // Index 0 is the platform whose UIFilePath does not exist.
    window.firstRunForm->platformSettingCombo->setCurrentIndex(0);
    window.firstRunForm->saveConfigBtn->click();
    // The window keeps the same model object, so the failed load replaced nothing.
    QCOMPARE(window.model, before);
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Failed to open the file."});
    // The choice of platform 0 is stored even though its description was refused.
    QCOMPARE(QSettings("config/config.ini", QSettings::IniFormat).value("PlatformSettings/CurrentPlatformIdx").toInt(), 0);
}

// The walk-through's first step (the platform window's OK, nothing changed) leaves the
// shipped config.ini byte for byte as it is, so a checkout stays unchanged.
void TestDocuments::shippedSettingsAreKeptAsShipped()
{
    // The test works on copies of the shipped config and description, so files in the source tree
    // are only read.
    const QDir source(QStringLiteral(TONVIX_SOURCE_DIR));
    QFile shipped(source.filePath("config/config.ini"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray before = shipped.readAll();
    QFile::remove("config/config.ini");
    QVERIFY(QFile::copy(shipped.fileName(), "config/config.ini"));
    QDir().mkpath("config/ui");
    QVERIFY(QFile::copy(source.filePath("config/ui/ui_isp21.json"), "config/ui/ui_isp21.json"));

    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    window.ShowFirstRunWidget();
    QCOMPARE(window.firstRunForm->platformSettingCombo->currentText(), QStringLiteral("ISP21"));
    window.firstRunForm->saveConfigBtn->click();
    QVERIFY(window.model);
    QVERIFY(dialogs.shown.isEmpty());
    // sync writes any pending QSettings change before the bytes are compared.
    window.settings->sync();
    QFile after("config/config.ini");
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Saving with nothing changed must leave every byte of the copied config.ini as it was.
    QCOMPARE(after.readAll(), before);
}

void TestDocuments::sceneDialog()
{
    QList<QMap<QString, QString>> scenes;
    // Two maps share the text "Day: normal" with different paths.
    scenes.append({{"Day: normal", "/main_scene/0/sub_scene/0"}, {"Day: hdr", "/main_scene/0/sub_scene/1"}});
    scenes.append({{"Day: normal", "/main_scene/1/sub_scene/0"}});
    SceneSelectionDialog dialog(scenes, nullptr);
    QStringList listed;
    for (int i = 0; i < dialog.form->listWidget->count(); ++i)
        listed << dialog.form->listWidget->item(i)->text();
    // Entries are listed map by map in each QMap's key order, and duplicate texts are kept.
    QCOMPARE(listed, (QStringList{"Day: hdr", "Day: normal", "Day: normal"}));
    dialog.form->listWidget->setCurrentRow(2);
    dialog.form->pushButtonOK->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Row 2 is the second map's entry, yet the path returned is the first map's, because the
    // lookup by text finds the first map that holds it.
    QCOMPARE(dialog.getSceneName(), QStringLiteral("/main_scene/0/sub_scene/0")); // the first map wins
    QCOMPARE(dialog.getSelectedItemText(), QStringLiteral("Day: normal"));

    // With no scenes, OK still accepts and the scene name is empty.
    SceneSelectionDialog empty({}, nullptr);
    empty.form->pushButtonOK->click();
    QCOMPARE(empty.result(), int(QDialog::Accepted));
    QVERIFY(empty.getSceneName().isEmpty());
}

void TestDocuments::openSaveAndTreeClicks()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(path("ui_isp21.json")));

    dialogs.fileNames.enqueue(path("iq_isp21.json"));
    dialogs.onDialog = chooseScene("Normal: night");
    window.ui.actionLoad_IQ_file->trigger();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Hint: Load Json IQ Success!"});
    // "Normal: night" is the second sub-scene, and the tree header shows the chosen scene's text.
    QCOMPARE(window.scenePath, QStringLiteral("/main_scene/0/sub_scene/1"));
    QCOMPARE(window.ui.treeWidget->headerItem()->text(0), QStringLiteral("Normal: night"));
    QCOMPARE(window.model->getElement("/ae/Gain")->uintValue(), 64u);
    // The baseline node at the same path holds 64 as well.
    QCOMPARE(printed(IQModel::findNode("/ae/Gain", window.sceneBaseline)), QByteArray("64"));
    QCOMPARE(window.currentJsonPath, path("iq_isp21.json"));

    // Cancelling the scene dialog keeps the loaded scene.
    dialogs.shown.clear();
    dialogs.fileNames.enqueue(path("iq_isp21.json"));
    // An empty text makes chooseScene press Cancel.
    dialogs.onDialog = chooseScene(QString());
    window.ui.actionLoad_IQ_file->trigger();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Error: Scene name is empty!"});
    // The cancelled load leaves the earlier scene's value in place.
    QCOMPARE(window.model->getElement("/ae/Gain")->uintValue(), 64u);

    // Save As.
    dialogs.shown.clear();
    // The edit is made in the model only, so the saved file must carry it.
    window.model->getElement("/ae/Gain")->setUIntValue(65);
    const QString out = mDir->filePath("saved.json");
    dialogs.fileNames.enqueue(out);
    window.ui.actionSave_IQ_File->trigger();
    QCOMPARE(dialogs.messageTexts(), QStringList{"Hint: Save Json IQ Success!"});
    QCOMPARE(window.savedIQPath, out);
    auto saved = parseFile(out);
    // In the saved file the value sits under the chosen scene's full path, while the model
    // addresses it as /ae/Gain.
    QCOMPARE(printed(IQModel::findNode("/main_scene/0/sub_scene/1/scene_isp21/ae/Gain", saved.get())), QByteArray("65"));

    // A click on a page item builds that group's page; a module item builds none.
    QTreeWidgetItem *ae = window.ui.treeWidget->topLevelItem(0);
    // Emitting the signal directly runs the window's slot as a click would, without mouse events.
    emit window.ui.treeWidget->itemClicked(ae->child(0), 0);
    QCOMPARE(window.pageGenerator->pageGroup(), window.model->getGroup("/ae/Setting"));
    QTreeWidgetItem *lsc = window.ui.treeWidget->topLevelItem(1);
    emit window.ui.treeWidget->itemClicked(lsc->child(0), 0);
    // The page group is /lsc/tables, while the tree item reads "Tables".
    QCOMPARE(window.pageGenerator->pageGroup(), window.model->getGroup("/lsc/tables"));
    // A click on a module item keeps the page that was built last.
    emit window.ui.treeWidget->itemClicked(ae, 0);
    QCOMPARE(window.pageGenerator->pageGroup(), window.model->getGroup("/lsc/tables"));
}

void TestDocuments::refusals()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    window.ui.actionSave_IQ_File->trigger();
    dialogs.fileNames.enqueue(path("iq_isp21.json"));
    window.ui.actionLoad_IQ_file->trigger();
    window.ui.actionLoad_IQ_file->trigger(); // cancelled file dialog
    window.ui.actionNew_IQ_file->trigger();
    // Each action refused without a UI description shows its own message, in the order the actions
    // were triggered.
    QCOMPARE(dialogs.messageTexts(), (QStringList{"Warning: Please load UI file first.", "Warning: Please load UI file first.",
                                                  "Warning: Failed to open the file.", "Warning: Please load an UI file first."}));

    dialogs.shown.clear();
    QVERIFY(window.loadUIDescription(path("ui_isp21.json")));
    window.ui.actionSave_IQ_File->trigger();
    // With a description but no IQ file, Save is refused with a different warning.
    QCOMPARE(dialogs.messageTexts(), QStringList{"Warning: Please load IQ file first."});

    // An IQ file that does not fit is refused with its reason, never "Success".
    dialogs.shown.clear();
    QTemporaryDir dir;
    // In the copy, Gain becomes a string, so the load must fail with a message naming /ae/Gain.
    const QString bad = variant(dir, "iq_isp21.json", "bad.json", "\"Gain\": 32", "\"Gain\": \"x\"");
    dialogs.fileNames.enqueue(bad);
    dialogs.onDialog = chooseScene("Normal: day");
    window.ui.actionLoad_IQ_file->trigger();
    QCOMPARE(dialogs.shown.size(), 1);
    QVERIFY2(dialogs.shown.first().text.contains("/ae/Gain"), qPrintable(dialogs.shown.first().text));
    // After the refused load the model reports no IQ file loaded.
    QVERIFY(!window.model->iqLoaded);

    // A description that is not JSON: told where, and the loaded description stays.
    dialogs.shown.clear();
    const int modules = window.ui.treeWidget->topLevelItemCount();
    QVERIFY(modules > 0);
    IQModel *before = window.model;
    const QString broken = dir.filePath("broken.json");
    QVERIFY(writeAll(broken, "{"));
    QVERIFY(!window.loadUIDescription(broken));
    QCOMPARE(window.ui.treeWidget->topLevelItemCount(), modules);
    // The model and the tree's module count are unchanged, so the refused description replaced
    // nothing.
    QCOMPARE(window.model, before);
    QCOMPARE(dialogs.shown.size(), 1);
    QVERIFY2(dialogs.shown.first().text.contains("broken.json: not valid JSON at line 1"),
             qPrintable(dialogs.shown.first().text));
}

void TestDocuments::unusableIQFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("cause");
    // An empty "to" means the file is cut just before "from" instead of being edited.
    QTest::newRow("truncated") << QByteArray("\"module_calib\"") << QByteArray() << "bad.json: not valid JSON at line";
    QTest::newRow("malformed") << QByteArray("\"Gain\": 32,") << QByteArray("\"Gain\": 32,,")
                               << "bad.json: not valid JSON at line 8, column 23";
    // The old key gets a number, and its object moves to a new key, so the JSON stays valid while
    // the scene is no longer an object.
    QTest::newRow("scene not an object") << QByteArray("\"scene_isp21\": {\n        \"ae\": {\n          \"Gain\": 32")
                                         << QByteArray("\"scene_isp21\": 7, \"x\": {\n        \"ae\": {\n          \"Gain\": 32")
                                         << "/main_scene/0/sub_scene/0/scene_isp21: an object was expected";
    QTest::newRow("module not an object") << QByteArray("\"lsc\": {\n          \"tables\"")
                                          << QByteArray("\"lsc\": 5, \"y\": {\n          \"tables\"")
                                          << "/lsc: an object was expected";
    // 65536 is one past the largest u16, and -129 is one below the smallest s8.
    QTest::newRow("u16 65536") << QByteArray("\"Gain\": 32,") << QByteArray("\"Gain\": 65536,")
                               << "/ae/Gain: 65536 is outside the range of u16";
    QTest::newRow("s8 -129") << QByteArray("\"g\": 4") << QByteArray("\"g\": -129")
                             << "/ae/Setting/Inner/g: -129 is outside the range of s8";
    // 1e309 is beyond the largest double.
    QTest::newRow("1e309") << QByteArray("\"Gain2Reg\": [2.5, 0.25]") << QByteArray("\"Gain2Reg\": [2.5, 1e309]")
                           << "/sensor_calib/Gain2Reg: a number beyond any double";
    QTest::newRow("more items than declared") << QByteArray("\"Tbl\": [5, 6, 7, 8]") << QByteArray("\"Tbl\": [5, 6, 7, 8, 9]")
                                              << "/ae/Tbl: the array holds 5 values, 4 are declared";
    // Renaming the scene list's key leaves a valid file that lists no scenes.
    QTest::newRow("no scene list") << QByteArray("\"main_scene\"") << QByteArray("\"other_scene\"")
                                   << "The IQ file lists no scenes";
}

void TestDocuments::unusableIQFileChangesNothing()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, cause);
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(loadDocuments(window, dialogs));
    // A page is open when the bad load comes, as it would be in use.
    window.slotTreeItemClicked(window.ui.treeWidget->topLevelItem(0)->child(0), 0);
    // A snapshot taken before the bad load, compared at the end.
    const QByteArray held = documentsHeld(window);
    IQModel *model = window.model;

    QTemporaryDir dir;
    QByteArray bytes = readAll(path("iq_isp21.json"));
    // truncate at the first occurrence of "from" keeps only what comes before it.
    if (to.isEmpty())
        bytes.truncate(bytes.indexOf(from)); // the file ends in the middle
    else
        bytes.replace(from, to);
    const QString bad = dir.filePath("bad.json");
    QVERIFY(writeAll(bad, bytes));
    dialogs.shown.clear();
    dialogs.fileNames.enqueue(bad);
    window.ui.actionLoad_IQ_file->trigger();

    // Exactly one warning must be shown, and it must contain the row's cause.
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first().icon, QMessageBox::Warning);
    QVERIFY2(dialogs.shown.first().text.contains(cause), qPrintable(dialogs.shown.first().text));
    // The same model object, still loaded, with an identical snapshot: nothing of the good
    // documents changed.
    QCOMPARE(window.model, model);
    QVERIFY(window.model->iqLoaded);
    QCOMPARE(documentsHeld(window), held);
}

void TestDocuments::openAtANameThatIsNoRegularFileFroze_data()
{
    QTest::addColumn<bool>("description"); // the UI description's load, else File › Open of an IQ file
    QTest::addColumn<QString>("kind");      // what stands at the name
    QTest::addColumn<QString>("message");   // %1: the name
    QTest::newRow("IQ file at a named pipe with no writer")
        << false << QString(NonRegularFiles::kNamedPipe) << "Warning: Can not load the IQ file: %1: it is a named pipe";
    QTest::newRow("IQ file at a link to /dev/zero")
        << false << QString(NonRegularFiles::kLinkToDevice) << "Warning: Can not load the IQ file: %1: it is a device";
    QTest::newRow("UI description at a named pipe with no writer")
        << true << QString(NonRegularFiles::kNamedPipe) << "Warning: Can not parse the UI file: %1: it is a named pipe";
}

// File › Open and the UI description's load waited for a writer at a named pipe, and read
// a link to /dev/zero without end: the main window froze. Either is refused at once with
// one message saying what stands at the name, and the documents loaded stay as they were.
void TestDocuments::openAtANameThatIsNoRegularFileFroze()
{
    QFETCH(bool, description);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(loadDocuments(window, dialogs));
    const QByteArray held = documentsHeld(window);
    IQModel *model = window.model;

    QTemporaryDir dir;
    const QString name = dir.filePath("document.json");
    // Makes the pipe or the device link at the name; the test stops if that could not be made.
    const NonRegularFiles::Obstacle obstacle(kind, name);
    QVERIFY(obstacle.made());
    dialogs.shown.clear();
    {
        // The watchdog covers only the load, and fired() reports whether the load waited at the
        // name.
        const NonRegularFiles::ReadWatchdog watch(name);
        if (description) {
            QVERIFY(!window.loadUIDescription(name));
        } else {
            dialogs.fileNames.enqueue(name);
            window.ui.actionLoad_IQ_file->trigger();
        }
        QVERIFY2(!watch.fired(), "the load waited at the name");
    }
    // The message names the path and what stands there, filled in through %1 of the row's text.
    QCOMPARE(dialogs.messageTexts(), QStringList{message.arg(name)});
    QCOMPARE(window.model, model);
    QVERIFY(window.model->iqLoaded);
    // As with an unusable file, the documents loaded before stay exactly as they were.
    QCOMPARE(documentsHeld(window), held);
}

void TestDocuments::failedSaveShowsWhy()
{
    ScriptedDialogs dialogs;
    Tonvix_v2 window;
    QVERIFY(window.loadUIDescription(path("ui_isp21.json")));
    dialogs.fileNames.enqueue(path("iq_isp21.json"));
    dialogs.onDialog = chooseScene("Normal: day");
    window.ui.actionLoad_IQ_file->trigger();
    QVERIFY(window.model->iqLoaded);
    QTemporaryDir dir;
    const QString target = dir.filePath("saved.json");
    // The target already holds "previous", which must survive the failed save.
    QVERIFY(writeAll(target, "previous"));
    dialogs.shown.clear();
    dialogs.fileNames.enqueue(target);
    {
        // Files of this process can not grow past 64 bytes: the disk is "full".
        rlimit old{};
        // The limit is lowered to 64 bytes around the save only and restored right after it.
        getrlimit(RLIMIT_FSIZE, &old);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old;
        lowered.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        window.ui.actionSave_IQ_File->trigger();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
    }
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first().icon, QMessageBox::Warning);
    // The message must start with the general failure and then the target's path.
    QVERIFY2(dialogs.shown.first().text.startsWith("Failed to save the file.\nCan not write file: " + target),
             qPrintable(dialogs.shown.first().text));
    // The old contents are still there after the failed save.
    QCOMPARE(readAll(target), QByteArray("previous"));
}

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
