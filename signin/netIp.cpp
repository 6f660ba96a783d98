/*
 * Backs the frameless server-address dialog. The save button trims the typed address, rejects an
 * empty one, writes it as sid through WriteServ and hides the dialog on success, while the cancel
 * button only hides it.
 */
#include "netIp.h"

#include "ui_netIp.h"

#include "errors.h"
#include "myConfUtil.h"
#include "signinLogic.h"

#include <QMouseEvent>
#include <QWindow>

QString serveraddress::normalize(const QString &typed)
{
    return signin::trimBlanks(typed);
}

TForm6::TForm6(ClientContext &context, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::TForm6), m_ctx(context)
{
    m_ui->setupUi(this);
    // Without a frame there is no title bar, so dragging is provided by mousePressEvent.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("网络设置"));
    connect(m_ui->Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TForm6::Button2Click);
}

TForm6::~TForm6()
{
    delete m_ui;
}

void TForm6::showOver(QWidget *window)
{
    // Aligns the two centres; with no window given, the dialog keeps its current position.
    if (window) move(window->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void TForm6::Button1Click()
{
    const QString address = serveraddress::normalize(m_ui->Edit1->text());
    if (address.isEmpty()) {
        m_ctx.prompts.tell(serveraddress::kEmptyMessage);
        m_ui->Edit1->setFocus();
        return;
    }
    try {
        WriteServ(QStringLiteral("sid"), address);
    } catch (const AppError &e) {
        // The dialog stays open with the text unchanged.
        m_ctx.prompts.tell(e.message(), Prompts::Kind::Error);
        return;
    }
    m_ctx.prompts.tell(serveraddress::kSavedMessage);
    // Hiding rather than closing keeps the dialog and its text for the next showing.
    hide();
}

void TForm6::Button2Click()
{
    hide();
}

void TForm6::mousePressEvent(QMouseEvent *event)
{
    // startSystemMove hands the drag to the window system, and it needs a native window handle.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}
