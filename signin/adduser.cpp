/*
 * Runs the registration dialog. Register validates the typed fields, reads the sale code and
 * product id from enciphered settings, and builds a registration document. It then enciphers that
 * document with the request key and calls registerUser off the UI thread on a freshly bound
 * service. The returned code is interpreted; on success the sign-in window's fields are filled,
 * the dialog is accepted and the chat launcher address is opened. m_registering and the disabled
 * button allow one attempt at a time. The frameless dialog is dragged by its background picture
 * and closed through Image1, whose picture follows the mouse.
 */
#include "adduser.h"

#include "ui_adduser.h"

#include "Des.h"
#include "imageList.h"
#include "myConfUtil.h"
#include "offThread.h"
#include "signinLogic.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

TForm3::TForm3(ClientContext &context, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::TForm3), m_ctx(context)
{
    m_ui->setupUi(this);
    // Without a frame there is no title bar, so moving and closing come from eventFilter and
    // mousePressEvent.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(m_ui->StaticText3->text());
    m_ui->Image2->setPixmap(QPixmap(m_ctx.programFile(QStringLiteral("res/adduser_bg.png"))));
    connect(m_ui->btnRegister, &QPushButton::clicked, this, &TForm3::btnRegisterClick);
    connect(m_ui->BtnCancel, &QPushButton::clicked, this, &TForm3::BtnCancelClick);
    // Enter moves on through the form (userIdKeyDown, pwdKeyDown, pwd2KeyDown).
    const auto moveTo = [this](QLineEdit *from, QLineEdit *to) {
        connect(from, &QLineEdit::returnPressed, to, [to] { to->setFocus(); });
    };
    moveTo(m_ui->userId, m_ui->pwd);
    // usernick, like userId, jumps to pwd on Enter. qq and mobile have no Enter link.
    moveTo(m_ui->usernick, m_ui->pwd);
    moveTo(m_ui->pwd, m_ui->pwd2);
    moveTo(m_ui->pwd2, m_ui->qq);
    m_ui->Image1->installEventFilter(this);
    m_ui->Image2->installEventFilter(this);
}

TForm3::~TForm3()
{
    delete m_ui;
}

void TForm3::setSignInFields(QLineEdit *userId, QLineEdit *password)
{
    m_signInUserId = userId;
    m_signInPassword = password;
}

void TForm3::setImageList(const ImageList *list)
{
    m_images = list;
    // Picture 0 is the normal look of the close picture. eventFilter swaps in picture 1 while the
    // mouse is over it.
    if (m_images) m_ui->Image1->setPixmap(m_images->at(0));
}

registration::Input TForm3::input() const
{
    return {m_ui->userId->text(), m_ui->usernick->text(), m_ui->pwd->text(),
            m_ui->pwd2->text(),   m_ui->qq->text(),       m_ui->mobile->text()};
}

// Any field value other than Nick, Password or Qq puts focus on userId.
QLineEdit *TForm3::fieldFor(registration::Field field) const
{
    switch (field) {
    case registration::Field::Nick:
        return m_ui->usernick;
    case registration::Field::Password:
        return m_ui->pwd;
    case registration::Field::Qq:
        return m_ui->qq;
    default:
        return m_ui->userId;
    }
}

void TForm3::btnRegisterClick()
{
    // A second click while a request runs is ignored. The disabled button alone would not stop a
    // direct call.
    if (m_registering) return;
    const registration::Input typed = input();
    const registration::Check check = registration::validate(typed);
    if (!check.ok()) {
        m_ctx.prompts.tell(check.message);
        fieldFor(check.focus)->setFocus();
        return;
    }
    // Settings that cannot be deciphered stop the attempt before anything is sent.
    QString document;
    try {
        const QString saleCode =
            readEnciphered(&ReadMyConf, QStringLiteral("salecode"), QStringLiteral("1111"), m_ctx.keys);
        const QString productId =
            readEnciphered(&ReadMyConf, QStringLiteral("productid"), QString(), m_ctx.keys);
        // The expiry date is derived from the clock at the moment of the click.
        document = registration::buildDocument(typed, saleCode, productId,
                                               registration::defaultExpireDate(QDateTime::currentDateTime()));
    } catch (const AppError &e) {
        m_ctx.prompts.tell(e.message(), Prompts::Kind::Error);
        return;
    }
    QString cipher;
    try {
        // A failure to bind the service or to encipher is logged, and the user sees only the
        // generic network failure text, not the exception's message.
        m_service = BindBusinessService(true);
        cipher = DesEncryptHex(document, m_ctx.keys.requestKey);
    } catch (const AppError &e) {
        qWarning("registration: %s", qUtf8Printable(e.message()));
        m_ctx.prompts.tell(registration::kNetworkFailure);
        return;
    }
    // Set only after every check has passed, so each early return above leaves the form usable.
    m_registering = true;
    m_ui->btnRegister->setEnabled(false);
    // The worker lambda gets copies of the service reference and the cipher, so the off-thread
    // call reads no members of the dialog.
    IServerBusinessRef service = m_service;
    runOffThread<int>(
        this, [service, cipher] { return service->registerUser(cipher); },
        [this, typed](const Outcome<int> &o) {
            // The flag and button are reset before the outcome is looked at, so every path,
            // failure included, leaves the form ready for another attempt.
            m_registering = false;
            m_ui->btnRegister->setEnabled(true);
            if (!o.ok) {
                qWarning("registration: %s", qUtf8Printable(o.error));
                m_ctx.prompts.tell(registration::kNetworkFailure);
                return;
            }
            registered(o.value, typed);
        });
}

void TForm3::registered(int code, const registration::Input &typed)
{
    // Every outcome gets its message shown. Only Registered goes on to succeeded; any other
    // outcome puts focus back on the user id.
    const registration::Result result = registration::interpretResult(code);
    if (result.outcome != registration::Outcome::Registered) {
        m_ctx.prompts.tell(result.message);
        m_ui->userId->setFocus();
        return;
    }
    m_ctx.prompts.tell(result.message);
    succeeded(typed);
}

// The sign-in fields are filled before accept() closes the dialog. The settings read and launcher
// open come after, so an error there is reported once the dialog is already closed, as the generic
// network failure.
void TForm3::succeeded(const registration::Input &typed)
{
    try {
        if (m_signInUserId) m_signInUserId->setText(typed.userId);
        if (m_signInPassword) m_signInPassword->setText(typed.password);
        accept();
        const QString account =
            readEnciphered(&ReadMyConf, QStringLiteral("salecode"), QStringLiteral("1111"), m_ctx.keys);
        m_ctx.desktop.openWithShell(signin::chatLauncherAddress(account));
    } catch (const AppError &e) {
        qWarning("registration: %s", qUtf8Printable(e.message()));
        m_ctx.prompts.tell(registration::kNetworkFailure);
    }
}

void TForm3::showEvent(QShowEvent *event)
{
    // Centres on the current screen's available area each time the dialog is shown.
    if (const QScreen *screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TForm3::BtnCancelClick()
{
    reject();
}

void TForm3::Image1Click()
{
    reject();
}

// Image1's hover pictures change only when an image list was set, but a release of any mouse
// button on Image1 closes the dialog either way. A press on Image2 starts a system move and is
// consumed.
bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Image1 && m_images) {
        if (event->type() == QEvent::Enter)
            m_ui->Image1->setPixmap(m_images->at(1));
        else if (event->type() == QEvent::Leave)
            m_ui->Image1->setPixmap(m_images->at(0));
    }
    if (watched == m_ui->Image1 && event->type() == QEvent::MouseButtonRelease) {
        Image1Click();
        return true;
    }
    if (watched == m_ui->Image2 && event->type() == QEvent::MouseButtonPress && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm3::mousePressEvent(QMouseEvent *event)
{
    // The window system moves the window itself, so no drag offsets are kept.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}
