#pragma once

#include "IServerBusiness.h"
#include "clientContext.h"
#include "registration.h"

#include <QDialog>

namespace Ui {
class TForm3;
}
class ImageList;
class QLineEdit;

// The registration form: shown modally from the sign-in window, kept for the
// whole run so its fields keep their values between showings.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(ClientContext &context, QWidget *parent = nullptr);
    ~TForm3() override;

    // The sign-in window's user id and password fields, filled after a
    // successful registration, and its close pictures.
    void setSignInFields(QLineEdit *userId, QLineEdit *password);
    void setImageList(const ImageList *list);
    bool registering() const { return m_registering; }
    Ui::TForm3 &ui() { return *m_ui; }

    void btnRegisterClick();
    void BtnCancelClick();
    void Image1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    registration::Input input() const;
    QLineEdit *fieldFor(registration::Field field) const;
    void registered(int code, const registration::Input &typed);
    void succeeded(const registration::Input &typed);

    Ui::TForm3 *m_ui;
    ClientContext &m_ctx;
    IServerBusinessRef m_service; // bound anew for each attempt
    const ImageList *m_images = nullptr;
    QLineEdit *m_signInUserId = nullptr;
    QLineEdit *m_signInPassword = nullptr;
    bool m_registering = false;
};
