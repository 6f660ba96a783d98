#pragma once

#include "clientContext.h"
#include "signInState.h"

#include <QWidget>

namespace Ui {
class TForm2;
}
class QLineEdit;

// The main window. The sign-in window writes the hand-off line into the
// hidden Edit1 and shows it; every showing reads the line again.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(ClientContext &context, QWidget *parent = nullptr);
    ~TForm2() override;

    QLineEdit *Edit1() const;
    const SignInFields &signInFields() const { return m_fields; }
    Ui::TForm2 &ui() { return *m_ui; }

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TForm2 *m_ui;
    ClientContext &m_ctx;
    SignInFields m_fields;
};
