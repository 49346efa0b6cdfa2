// The dialog's keys, once with Qt's own theme and once with the GTK theme that GNOME and Xfce
// users get (SAOP_PANEL names it): Return presses OK wherever the focus is, unless the control
// takes Return itself; Space toggles the check box.
#include "support/DialogFixture.h"

#include <QtTest>

#include <QCheckBox>
#include <QPushButton>

using testsupport::loadDialog;
using testsupport::Sandbox;

namespace {

enum class Focus
{
    ViewCheckBox,
    PresetList,
    TargetFolderList,
    OkButton,
};

QWidget* focusedControl(const testsupport::LoadedDialog& d, Focus focus)
{
    switch (focus) {
    case Focus::ViewCheckBox:
        return d->viewCheckBox();
    case Focus::PresetList:
        return d->presetList();
    case Focus::TargetFolderList:
        return d->targetFolderList();
    case Focus::OkButton:
        return d->okButton();
    }
    return nullptr;
}

} // namespace

class DialogKeysTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void themeIsTheOneNamed();
    void keys_data();
    void keys();
};

void DialogKeysTest::themeIsTheOneNamed()
{
    // The GTK theme gives a check box Return as its own key; Qt's does not. Without that this
    // test would prove nothing under the theme it names.
    QCheckBox bare(QStringLiteral("bare"));
    QTest::keyClick(&bare, Qt::Key_Return);
    QCOMPARE(bare.isChecked(), qEnvironmentVariable("SAOP_PANEL") == QLatin1String("gtk3"));
}

void DialogKeysTest::keys_data()
{
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("okPressed");
    QTest::addColumn<bool>("viewToggled");
    QTest::newRow("Return on the check box")
        << Focus::ViewCheckBox << int(Qt::Key_Return) << true << false;
    QTest::newRow("Enter on the check box")
        << Focus::ViewCheckBox << int(Qt::Key_Enter) << true << false;
    QTest::newRow("Space on the check box")
        << Focus::ViewCheckBox << int(Qt::Key_Space) << false << true;
    QTest::newRow("Return on the preset list")
        << Focus::PresetList << int(Qt::Key_Return) << true << false;
    QTest::newRow("Return on the folder list")
        << Focus::TargetFolderList << int(Qt::Key_Return) << true << false;
    QTest::newRow("Return on OK") << Focus::OkButton << int(Qt::Key_Return) << true << false;
}

void DialogKeysTest::keys()
{
    QFETCH(Focus, focus);
    QFETCH(int, key);
    QFETCH(bool, okPressed);
    QFETCH(bool, viewToggled);
    Sandbox sandbox;
    sandbox.makeFile("config/save-as-orlix-pdf/defaults.json",
                     R"({"TargetFolder":2,"FileExists":1,"ViewResults":1})");
    platform::UserDefaults::standard().reload();
    auto d = loadDialog(sandbox.makeFile("in/Report.ps", "%!PS"));
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.dialog.get()));
    QWidget* control = focusedControl(d, focus);
    control->setFocus();
    const bool viewBefore = d->viewCheckBox()->isChecked();
    QSignalSpy pressed(d->okButton(), &QPushButton::clicked);

    QTest::keyClick(control, static_cast<Qt::Key>(key));

    QCOMPARE(pressed.count(), okPressed ? 1 : 0);
    QCOMPARE(d->viewCheckBox()->isChecked() != viewBefore, viewToggled);
    // OK ran to its end: the editor was started with the check box as it was.
    QCOMPARE(sandbox.terminations, okPressed ? 1 : 0);
}

QTEST_MAIN(DialogKeysTest)
#include "tst_dialog_keys.moc"
