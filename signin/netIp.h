#pragma once

#include "clientContext.h"

#include <QDialog>

namespace Ui {
class TForm6;
}

// Saves the business server's address (sid of conf/server.ini). Shown without
// being modal; it keeps whatever was typed into it for the whole run.
class TForm6 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm6(ClientContext &context, QWidget *parent = nullptr);
    ~TForm6() override;

    // Shows the dialog centred over the given window.
    void showOver(QWidget *window);
    Ui::TForm6 &ui() { return *m_ui; }

    void Button1Click();
    void Button2Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    Ui::TForm6 *m_ui;
    ClientContext &m_ctx;
};

namespace serveraddress {
// The address as it will be saved (blanks and control characters trimmed),
// or an empty text when nothing usable was typed.
QString normalize(const QString &typed);
inline const QString kEmptyMessage = QStringLiteral("请输入正确的服务器地址");
inline const QString kSavedMessage = QStringLiteral("设置成功！");
} // namespace serveraddress
