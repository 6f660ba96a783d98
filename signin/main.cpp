/*
 * Starts the sign-in client. It makes the installation folder the working folder, checks the icon,
 * loads the installation keys and the skin, and shows the splash picture. It then builds the four
 * windows around one shared context and runs the event loop with the sign-in window shown. An icon
 * or keys failure is reported in a message box and ends the program with exit code 1.
 */
#include "adduser.h"
#include "errors.h"
#include "login.h"
#include "mainForm.h"
#include "messageBoxPrompts.h"
#include "netIp.h"
#include "platform.h"
#include "skin.h"
#include "splash.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>

#include <optional>

namespace {

const QString kTitle = QStringLiteral("现货白银喊单系统");

int startFailure(const QString &text)
{
    QMessageBox::critical(nullptr, kTitle, text);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OrvaneRobot"));
    QApplication::setApplicationDisplayName(kTitle);

    // Settings paths are relative: the installation folder is the working folder.
    const QString folder = platform::programFolder();
    // This has to happen before InstallKeys::load and any settings read, or those would resolve
    // against the launch folder.
    QDir::setCurrent(folder);

    const QIcon icon(folder + QStringLiteral("logo48.ico"));
    // A missing or unreadable icon file yields no available sizes, which is treated as a broken
    // installation.
    if (icon.availableSizes().isEmpty())
        return startFailure(
            QStringLiteral("Cannot load the application icon %1").arg(folder + QStringLiteral("logo48.ico")));
    QApplication::setWindowIcon(icon);

    std::optional<InstallKeys> keys;
    try {
        keys = InstallKeys::load();
    } catch (const KeysFileError &e) {
        return startFailure(e.message());
    }
    // The skin's result is ignored; without it the windows keep the plain style.
    applySkin(app, folder);

    {
        // The enclosing block ends the splash window's life right after its three-second showing,
        // before any form exists.
        TsplashForm splash(folder + QStringLiteral("res/splash.png"));
        splash.showFor(3000);
    }

    MessageBoxPrompts prompts;
    Desktop desktop;
    // The context holds references to the keys, prompts and desktop, so these are declared before
    // the forms and outlive them.
    ClientContext context{*keys, prompts, desktop, folder};

    // Created hidden, in this order; the sign-in window is the main window.
    TForm1 form1(context);
    TForm2 form2(context);
    TForm3 form3(context);
    TForm6 form6(context);
    form1.setMainWindow(&form2, form2.Edit1());
    form1.setRegistrationForm(&form3);
    form1.setServerDialog(&form6);
    form3.setSignInFields(form1.Edit1(), form1.Edit2());
    form3.setImageList(&form1.sAlphaImageList1());

    form1.show();
    return app.exec();
}
