/*
 * Runs the sign-in window, which is the application's main window. On a program-requested show it
 * loads the logo, footer, remembered user id and password, and installed version, then starts
 * downloading the published version. When that download completes, a newer published version
 * starts the updater and quits. The sign-in button checks the fields, stores or forgets the
 * remembered values according to the check boxes, and enciphers the password. It then calls
 * logonAuthN off the UI thread on the service bound at construction; a successful reply fills the
 * hand-off field, hides this window and shows the main window. The remaining links open
 * registration, the home page, the chat launcher and the server dialog.
 */
#include "login.h"

#include "ui_login.h"

#include "Des.h"
#include "adduser.h"
#include "myConfUtil.h"
#include "netIp.h"
#include "offThread.h"
#include "signinLogic.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace {

// Carries the worker's results back to the UI thread. It holds the raw logon reply and, only when
// that reply evaluates as a success, the local address read a second time.
struct SignInReply
{
    QString reply;
    QString handOffAddress; // read again once the reply says "signed in"
};

} // namespace

TForm1::TForm1(ClientContext &context, QWidget *parent)
    : QWidget(parent), m_ui(new Ui::TForm1), m_ctx(context), m_versionDownload(new VersionDownload(this))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(m_ui->Label7->text());
    // Bound once for the whole run: a server address changed later reaches
    // sign-in only after the program is started again.
    m_service = BindBusinessService(true);
    loadPictures();
    wireControls();
}

TForm1::~TForm1()
{
    delete m_ui;
}

QLineEdit *TForm1::Edit1() const
{
    return m_ui->Edit1;
}

QLineEdit *TForm1::Edit2() const
{
    return m_ui->Edit2;
}

void TForm1::setMainWindow(QWidget *mainWindow, QLineEdit *handOffField)
{
    m_mainWindow = mainWindow;
    m_handOffField = handOffField;
}

void TForm1::loadPictures()
{
    m_ui->Image4->setPixmap(QPixmap(m_ctx.programFile(QStringLiteral("res/login_bg.png"))));
    // The tiles are used in pairs, normal then under the mouse: 0 and 1 for close, 2 and 3 for
    // minimise.
    m_sysButtons = ImageList(m_ctx.programFile(QStringLiteral("res/sysbuttons.png")), 39, 19);
    m_ui->sImage1->setPixmap(m_sysButtons.at(0));
    m_ui->sImage2->setPixmap(m_sysButtons.at(2));
    // The sign-in button: normal, under the mouse, disabled while a request runs.
    const ImageList button(m_ctx.programFile(QStringLiteral("res/signin.png")), 74, 54);
    QIcon icon;
    icon.addPixmap(button.at(0), QIcon::Normal);
    icon.addPixmap(button.at(1), QIcon::Active);
    icon.addPixmap(button.at(2), QIcon::Disabled);
    m_ui->sSpeedButton1->setIcon(icon);
}

void TForm1::wireControls()
{
    connect(m_ui->sSpeedButton1, &QToolButton::clicked, this, &TForm1::sSpeedButton1Click);
    // clicked, not toggled: only the user's own changes store or forget.
    connect(m_ui->CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
    connect(m_ui->CheckBox2, &QCheckBox::clicked, this, &TForm1::CheckBox2Click);
    connect(m_ui->Label3, &QPushButton::clicked, this, &TForm1::Label3Click);
    connect(m_ui->Label4, &QPushButton::clicked, this, &TForm1::Label4Click);
    connect(m_ui->Label5, &QPushButton::clicked, this, &TForm1::Label5Click);
    connect(m_ui->Label9, &QPushButton::clicked, this, &TForm1::Label9Click);
    // Enter in the user id moves focus to the password. Enter in the password has no connection,
    // so it does not sign in.
    connect(m_ui->Edit1, &QLineEdit::returnPressed, m_ui->Edit2, [this] { m_ui->Edit2->setFocus(); });
    connect(m_versionDownload, &VersionDownload::complete, this, &TForm1::VersionDownload1Complete);
    // These three pictures get their hover, click and drag behaviour from eventFilter.
    for (QWidget *w : {m_ui->sImage1, m_ui->sImage2, m_ui->Image4})
        w->installEventFilter(this);
}

void TForm1::showEvent(QShowEvent *event)
{
    // Spontaneous shows come from the window system, such as a restore from minimised. Only shows
    // the program asks for recentre the window and rerun FormShow, so a restore does not reload
    // the fields or start another version check.
    if (!event->spontaneous())
        if (const QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TForm1::FormShow()
{
    try {
        const QString logoFile = m_ctx.programFile(QStringLiteral("res/logo.png"));
        const QPixmap logo(logoFile);
        // A missing logo throws so that the rest of FormShow is skipped.
        if (logo.isNull()) throw AppError(QStringLiteral("Cannot load the picture %1").arg(logoFile));
        m_ui->Image3->setPixmap(logo);
        m_ui->Label8->setText(signin::rightsFooter());
        const signin::Remembered r = signin::loadRemembered(m_ctx.keys);
        m_ui->Edit1->setText(r.userId);
        m_ui->Edit2->setText(r.password);
        // The boxes are only ever set here, never cleared, so a flag that is off leaves the box as
        // it was.
        if (r.keepUserId) m_ui->CheckBox1->setChecked(true);
        if (r.keepPassword) m_ui->CheckBox2->setChecked(true);
        m_ui->Label6->setText(signin::installedVersionLabel());
        // Paints the label at once instead of waiting for the event loop.
        m_ui->Label6->repaint();
        startVersionCheck();
    } catch (const AppError &e) {
        // The rest of this showing is skipped; the window still shows.
        m_ctx.prompts.tell(e.message(), Prompts::Kind::Error);
    }
}

void TForm1::startVersionCheck()
{
    // The published version is downloaded to the file named by conf::kNewVersion, which
    // publishedVersion() later reads.
    m_versionDownload->start(QUrl(versioncheck::publishedVersionAddress()), conf::kNewVersion);
}

void TForm1::VersionDownload1Complete()
{
    // Runs after every attempt: an unreachable server leaves the last copy
    // (or none, and so the defaults) to compare with.
    versioncheck::Version installed;
    versioncheck::Version published;
    try {
        installed = versioncheck::installedVersion();
        published = versioncheck::publishedVersion();
    } catch (const AppError &e) {
        m_ctx.prompts.tell(e.message(), Prompts::Kind::Error);
        return;
    }
    // Nothing happens unless the published version is newer; equal versions do not count.
    if (!versioncheck::isNewer(published, installed)) return;
    m_ctx.prompts.tell(versioncheck::kNewVersionMessage);
    const QString updater = m_ctx.programFile(versioncheck::kUpdaterName + platform::executableSuffix());
    QString error;
    if (!m_ctx.desktop.startDetached(updater, {}, &error))
        m_ctx.prompts.tell(QStringLiteral("升级程序无法启动：%1").arg(error), Prompts::Kind::Error);
    // Quits even when the updater failed to start, after the error has been shown.
    m_ctx.desktop.quitApplication();
}

void TForm1::sSpeedButton1Click()
{
    // A second click while a sign-in runs is ignored.
    if (m_signingIn) return;
    const signin::FieldCheck check = signin::checkSignInFields(m_ui->Edit1->text(), m_ui->Edit2->text());
    if (!check.ok()) {
        m_ctx.prompts.tell(check.message);
        (check.focus == signin::Field::UserId ? m_ui->Edit1 : m_ui->Edit2)->setFocus();
        return;
    }
    const QString userId = m_ui->Edit1->text();
    const QString password = m_ui->Edit2->text();
    QString cipher;
    try {
        // The remembered values are stored at the click, before the request is sent, whatever the
        // server later answers.
        signin::rememberUserId(m_ui->CheckBox1->isChecked(), userId, m_ctx.keys);
        signin::rememberPassword(m_ui->CheckBox2->isChecked(), password, m_ctx.keys);
        cipher = DesEncryptHex(password, m_ctx.keys.requestKey);
    } catch (const AppError &e) {
        qWarning("sign-in: %s", qUtf8Printable(e.message()));
        m_ctx.prompts.tell(signin::kServerFailure);
        return;
    }
    m_signingIn = true;
    m_ui->sSpeedButton1->setEnabled(false);
    IServerBusinessRef service = m_service;
    Desktop *desktop = &m_ctx.desktop;
    runOffThread<SignInReply>(
        this,
        [service, desktop, userId, cipher] {
            SignInReply r;
            // The local address is read on the worker thread and sent along with the user id and
            // enciphered password.
            r.reply = service->logonAuthN(userId, cipher, desktop->localIPv4Address());
            // The address is read a second time only for a successful reply. On failure
            // handOffAddress stays empty.
            if (signin::evaluateLogonReply(r.reply).success) r.handOffAddress = desktop->localIPv4Address();
            return r;
        },
        [this, userId](const Outcome<SignInReply> &o) {
            m_signingIn = false;
            m_ui->sSpeedButton1->setEnabled(true);
            if (!o.ok) {
                qWarning("sign-in: %s", qUtf8Printable(o.error));
                m_ctx.prompts.tell(signin::kServerFailure);
                return;
            }
            // The hand-off line is composed here, on return, from the reply, the user id and the
            // second address.
            signInFinished(o.value.reply,
                           signin::composeHandOffLine(o.value.reply, userId, o.value.handOffAddress));
        });
}

void TForm1::signInFinished(const QString &reply, const QString &handOffLine)
{
    const signin::LogonVerdict verdict = signin::evaluateLogonReply(reply);
    if (!verdict.success) {
        m_ctx.prompts.tell(verdict.message);
        return;
    }
    // The window is hidden, not closed, because closeEvent quits the application. The password
    // field is cleared so it does not stay in the hidden window.
    if (m_handOffField) m_handOffField->setText(handOffLine);
    m_ui->Edit2->clear();
    hide();
    if (m_mainWindow) m_mainWindow->show();
}

// true selects the user id box and field, false the password box and field. The value stored is
// the field's current text.
void TForm1::storeCheckBox(bool userIdBox)
{
    try {
        if (userIdBox)
            signin::rememberUserId(m_ui->CheckBox1->isChecked(), m_ui->Edit1->text(), m_ctx.keys);
        else
            signin::rememberPassword(m_ui->CheckBox2->isChecked(), m_ui->Edit2->text(), m_ctx.keys);
    } catch (const AppError &e) {
        m_ctx.prompts.tell(e.message(), Prompts::Kind::Error);
    }
}

void TForm1::CheckBox1Click()
{
    storeCheckBox(true);
}

void TForm1::CheckBox2Click()
{
    storeCheckBox(false);
}

void TForm1::Label3Click()
{
    // Opens the registration form modally. Nothing happens if no form was set.
    if (m_registration) m_registration->exec();
}

void TForm1::Label4Click()
{
    try {
        m_ctx.desktop.openWithShell(
            readEnciphered(&ReadMyConf, QStringLiteral("home"), QString(), m_ctx.keys));
    } catch (const AppError &e) {
        m_ctx.prompts.tell(e.message(), Prompts::Kind::Error);
    }
}

void TForm1::Label5Click()
{
    try {
        const QString account =
            readEnciphered(&ReadMyConf, QStringLiteral("salecode"), QString(), m_ctx.keys);
        m_ctx.desktop.openWithShell(signin::chatLauncherAddress(account));
    } catch (const AppError &e) {
        m_ctx.prompts.tell(e.message(), Prompts::Kind::Error);
    }
}

void TForm1::Label9Click()
{
    if (m_serverDialog) m_serverDialog->showOver(this);
}

void TForm1::sImage1Click()
{
    // The window closes, and with it the program, only on an explicit Yes.
    if (m_ctx.prompts.ask(signin::kQuitQuestion) != Prompts::Answer::Yes) return;
    close();
}

void TForm1::sImage2Click()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The sign-in window is the application's main window: closing it ends
    // the program even while the server dialog is open.
    QWidget::closeEvent(event);
    // Quits after the base handler, whatever other windows are open.
    m_ctx.desktop.quitApplication();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const bool isClose = watched == m_ui->sImage1;
    if (isClose || watched == m_ui->sImage2) {
        // The normal tile index is 0 for close and 2 for minimise, and the hover tile is one more.
        // For example, a mouse over minimise shows tile 3.
        const int normal = isClose ? 0 : 2;
        auto *picture = static_cast<QLabel *>(watched);
        if (event->type() == QEvent::Enter)
            picture->setPixmap(m_sysButtons.at(normal + 1));
        else if (event->type() == QEvent::Leave)
            picture->setPixmap(m_sysButtons.at(normal));
        else if (event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            isClose ? sImage1Click() : sImage2Click();
    } else if (watched == m_ui->Image4 && event->type() == QEvent::MouseButtonPress) {
        if (windowHandle()) windowHandle()->startSystemMove();
        // The press on the background picture is consumed once the window system move has been
        // asked for.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::mousePressEvent(QMouseEvent *event)
{
    // Pressing on the background moves the borderless window like a title bar.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}
